// Shared-memory publishing of the inter-application area. The object is ours alone to write:
// one we create is reserved in full before it is mapped, so that a full /dev/shm is a refusal
// rather than a fault at the first write; one that already exists is used only when it is a
// regular file of our own user that nobody else may write.
#include "platform/sdl/ica_publish.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/printable_text.h"

namespace {

constexpr mode_t kObjectMode = 0644;

uint8_t* g_mapped = nullptr;

// Every failure names the object and what is wrong with it.
bool Refuse(const char* name, char* why, size_t why_size, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
bool Refuse(const char* name, char* why, size_t why_size, const char* format, ...) {
  if (why && why_size > 0) {
    int n = std::snprintf(why, why_size, "the object %s ", name);
    if (n >= 0 && size_t(n) < why_size) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(why + n, why_size - size_t(n), format, args);
      va_end(args);
    }
  }
  return false;
}

// posix_fallocate reports its error as its result, not in errno.
int Reserve(int fd) { return posix_fallocate(fd, 0, off_t(kBdaInterApplicationSize)); }

bool MapObject(int fd, const char* name, char* why, size_t why_size) {
  void* p = mmap(nullptr, kBdaInterApplicationSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  int error = errno;
  close(fd);
  if (p == MAP_FAILED) return Refuse(name, why, why_size, "cannot be mapped: %s", std::strerror(error));
  g_mapped = static_cast<uint8_t*>(p);
  return true;
}

bool CreateObject(int fd, const char* name, char* why, size_t why_size) {
  // The umask must not keep other users' programs from reading the byte.
  fchmod(fd, kObjectMode);
  if (int error = Reserve(fd)) {
    close(fd);
    shm_unlink(name);
    return Refuse(name, why, why_size, "cannot hold its %zu bytes: %s", size_t(kBdaInterApplicationSize),
                  std::strerror(error));
  }
  return MapObject(fd, name, why, why_size);
}

// An object left by an earlier run, or put there by someone else.
bool OpenExisting(const char* name, char* why, size_t why_size) {
  // Without O_NONBLOCK a FIFO in its place could hold the player at the open.
  int fd = shm_open(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0);
  if (fd < 0) {
    if (errno == ELOOP) return Refuse(name, why, why_size, "is a symbolic link");
    return Refuse(name, why, why_size, "cannot be opened: %s", std::strerror(errno));
  }
  struct stat st;
  const char* wrong = nullptr;
  char owner[64];
  if (fstat(fd, &st) != 0) {
    wrong = "cannot be examined";
  } else if (!S_ISREG(st.st_mode)) {
    wrong = "is not a regular file";
  } else if (st.st_uid != geteuid()) {
    std::snprintf(owner, sizeof owner, "belongs to user %u", unsigned(st.st_uid));
    wrong = owner;
  } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    std::snprintf(owner, sizeof owner, "may be written by other users (mode %04o)", unsigned(st.st_mode & 07777));
    wrong = owner;
  } else if (!(st.st_mode & S_IWUSR)) {
    std::snprintf(owner, sizeof owner, "is read-only (mode %04o)", unsigned(st.st_mode & 07777));
    wrong = owner;
  }
  if (wrong) {
    close(fd);
    return Refuse(name, why, why_size, "%s", wrong);
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if ((st.st_mode & 0777) != kObjectMode) fchmod(fd, kObjectMode);
  // An object cut short, or made sparse by a run on a full /dev/shm, gets its bytes first.
  if (int error = Reserve(fd)) {
    close(fd);
    return Refuse(name, why, why_size, "cannot hold its %zu bytes: %s", size_t(kBdaInterApplicationSize),
                  std::strerror(error));
  }
  return MapObject(fd, name, why, why_size);
}

}  // namespace

bool IcaObjectName(char* out, size_t out_size, char* why, size_t why_size) {
  // Tests and benchmarks name their own object so that parallel runs never share one.
  const char* chosen = std::getenv(kStatusObjectVariable);
  if (!chosen) {
    std::snprintf(out, out_size, "/pictavo-ica-%u", unsigned(getuid()));
    return true;
  }
  size_t length = std::strlen(chosen);
  if (length >= 2 && length <= kLongestStatusObjectName && chosen[0] == '/' &&
      std::strchr(chosen + 1, '/') == nullptr) {
    std::snprintf(out, out_size, "%s", chosen);
    return true;
  }
  // A name meant for one run must not fall back on the user's own object, which other
  // programs read; the value is quoted, cut short, with what a terminal would act on escaped.
  constexpr size_t kShown = 75;
  std::string shown = PrintableText(std::string_view(chosen, std::min(length, kShown)));
  if (why && why_size > 0)
    std::snprintf(why, why_size,
                  "%s=\"%s%s\" names no object: give / and a name of 1 to %zu characters without "
                  "another /",
                  kStatusObjectVariable, shown.c_str(), length > kShown ? "..." : "", kLongestStatusObjectName - 1);
  return false;
}

bool IcaPublishOpen(char* why, size_t why_size) {
  char name[256];
  if (!IcaObjectName(name, sizeof name, why, why_size)) return false;
  return IcaPublishOpenNamed(name, why, why_size);
}

bool IcaPublishOpenNamed(const char* name, char* why, size_t why_size) {
  if (g_mapped) return true;
  int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kObjectMode);
  if (fd >= 0) return CreateObject(fd, name, why, why_size);
  if (errno == EEXIST) return OpenExisting(name, why, why_size);
  return Refuse(name, why, why_size, "cannot be created: %s", std::strerror(errno));
}

void IcaPublish(const uint8_t* area) {
  if (g_mapped) std::memcpy(g_mapped, area, kBdaInterApplicationSize);
}

void IcaPublishClose() {
  if (!g_mapped) return;
  munmap(g_mapped, kBdaInterApplicationSize);
  g_mapped = nullptr;
}
