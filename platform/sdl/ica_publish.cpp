// Shared-memory publishing of the inter-application area.
#include "platform/sdl/ica_publish.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
uint8_t* g_mapped = nullptr;
}

void IcaObjectName(char* out, size_t out_size) {
  // Tests and benchmarks name their own object so that parallel runs never share one.
  const char* chosen = std::getenv("PICTAVO_STATUS_OBJECT");
  if (chosen && chosen[0] == '/' && std::strchr(chosen + 1, '/') == nullptr &&
      std::strlen(chosen) < 200) {
    std::snprintf(out, out_size, "%s", chosen);
    return;
  }
  std::snprintf(out, out_size, "/pictavo-ica-%u", unsigned(getuid()));
}

bool IcaPublishOpen() {
  char name[64];
  IcaObjectName(name, sizeof name);
  return IcaPublishOpenNamed(name);
}

bool IcaPublishOpenNamed(const char* name) {
  if (g_mapped) return true;
  int fd = shm_open(name, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return false;
  // The umask must not keep other users' programs from reading the byte; an object left by an
  // earlier run stays usable even where its mode cannot be set.
  (void)fchmod(fd, 0644);
  bool ok = ftruncate(fd, off_t(kIcaBytes)) == 0;
  void* p = ok ? mmap(nullptr, kIcaBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  close(fd);
  if (p == MAP_FAILED) return false;
  g_mapped = static_cast<uint8_t*>(p);
  return true;
}

void IcaPublish(const uint8_t* area) {
  if (g_mapped) std::memcpy(g_mapped, area, kIcaBytes);
}

void IcaPublishClose() {
  if (!g_mapped) return;
  munmap(g_mapped, kIcaBytes);
  g_mapped = nullptr;
}
