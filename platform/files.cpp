// Files over POSIX descriptors, opened read-only: the player never writes to a show.
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/frame_write_watch.h"
#include "platform/run_error.h"

namespace {

int g_io_status = 0;
void (*g_open_observer)(const char*) = nullptr;

// Without O_NONBLOCK the open of a FIFO waits for a writer, and no signal ends that wait.
int OpenReadOnly(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }

// A socket cannot be opened at all; it is refused as any other file that is not a disk file.
bool IsSocket(const char* name) {
  struct stat st;
  return ::stat(name, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Looks in the current directory for a name equal to `name` but for letter case.
bool FindCaseInsensitive(const char* name, char* found, size_t found_size) {
  DIR* dir = ::opendir(".");
  if (!dir) return false;
  bool ok = false;
  while (struct dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name) == 0 && std::strlen(e->d_name) < found_size) {
      std::strcpy(found, e->d_name);
      ok = true;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

// DOS tells a missing directory (3) from a missing file (2); the host says ENOENT for both.
bool DirectoryPartMissing(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (!slash) return false;
  std::string directory(name, slash == name ? 1 : size_t(slash - name));
  struct stat st;
  return ::stat(directory.c_str(), &st) != 0;
}

}  // namespace

int DosErrorFromErrno(int error, bool writing) {
  switch (error) {
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ENAMETOOLONG: return kErrorPathNotFound;
    case EMFILE:
    case ENFILE: return kErrorNoFreeHandle;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kErrorDriveNotReady;
    case ESPIPE:
    case EINVAL: return kErrorSeek;
    case EIO: return writing ? kErrorWriteFault : kErrorReadFault;
    case ENOSPC:
    case EPIPE: return kErrorWriteFault;
    default: return kErrorGeneralFailure;
  }
}

void SetFileOpenObserver(void (*observer)(const char* name)) { g_open_observer = observer; }

void FileOpen(DosFile* file, const char* name) {
  file->handle = -1;
  if (g_open_observer) g_open_observer(name);
  if (g_io_status) return;
  int fd = OpenReadOnly(name);
  int error = errno;  // the directory search below may change errno
  char found[256];
  const char* opened = name;
  if (fd < 0 && error == ENOENT && std::strchr(name, '/') == nullptr &&
      FindCaseInsensitive(name, found, sizeof found)) {
    opened = found;
    fd = OpenReadOnly(found);
    error = errno;
  }
  if (fd < 0) {
    if (error == ENOENT && DirectoryPartMissing(name))
      g_io_status = kErrorPathNotFound;
    else if (error == ENXIO && IsSocket(opened))
      g_io_status = kErrorAccessDenied;
    else
      g_io_status = DosErrorFromErrno(error, false);
    return;
  }
  // Only disk files are files to DOS: a directory, FIFO, socket or device is access denied.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    g_io_status = kErrorAccessDenied;
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file->handle = fd;
}

void FileSeek(DosFile* file, int32_t offset) {
  if (g_io_status) return;
  if (offset < 0) {
    g_io_status = kErrorSeek;
    return;
  }
  if (::lseek(file->handle, off_t(offset), SEEK_SET) < 0) g_io_status = DosErrorFromErrno(errno, false);
}

void FileBlockRead(DosFile* file, void* buffer, uint32_t n) {
  if (g_io_status) return;
  auto* p = static_cast<uint8_t*>(buffer);
  FrameWatchBeforeWrite(p, n);
  uint32_t got = 0;
  while (got < n) {
    ssize_t r = ::read(file->handle, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      g_io_status = DosErrorFromErrno(errno, false);
      return;
    }
    if (r == 0) break;
    got += uint32_t(r);
  }
  if (got < n) g_io_status = kErrorShortRead;
}

void FileClose(DosFile* file) {
  if (g_io_status) return;
  if (file->handle >= 0 && ::close(file->handle) != 0) g_io_status = DosErrorFromErrno(errno, false);
  file->handle = -1;
}

void FilesReset() {
  g_io_status = 0;
  g_open_observer = nullptr;
}

int IoResult() {
  int s = g_io_status;
  g_io_status = 0;
  return s;
}

[[gnu::noinline]] void IoCheck() {
  if (g_io_status) {
    int s = g_io_status;
    g_io_status = 0;
    RunErrorAt(s, PICTAVO_CALLER());
  }
}
