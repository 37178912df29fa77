// Whole files: a bounded read of a regular file, and outputs staged in temporary files beside
// their targets, each renamed into place only once every one of them is complete.
#include "authoring/whole_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "base/staged_file.h"
#include "base/write_all.h"
#include "platform/input_file_refusal.h"

namespace authoring {

namespace {

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes one file's bytes into its staged temporary file.
bool WriteTemporary(const FileToWrite& file, base::StagedFile* staged, bool replace, std::string* error) {
  if (!staged->Create(file.path, replace, error)) return false;
  if (base::WriteAll(staged->fd(), file.bytes)) return true;
  *error = ErrnoText("cannot write", file.path);
  return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, const InputLimit& limit, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    *error = MissingFileText(path, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = NotRegularFileText(path, st.st_mode);
    return false;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = MissingFileText(path, errno);
    return false;
  }
  // The name may stand for another file by now: what was opened is looked at once more.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = NotRegularFileText(path, st.st_mode);
    return false;
  }
  auto too_large = [&] {
    *error = path + ": too large for " + limit.kind + " (more than " + std::to_string(limit.bytes) + " bytes)";
    bytes->clear();
  };
  if (uint64_t(st.st_size) > limit.bytes) {
    ::close(fd);
    too_large();
    return false;
  }
  // The size is only a first guess: a file can grow while it is read, and some report none.
  bytes->reserve(size_t(st.st_size));
  constexpr size_t kChunk = 65536;
  int read_errno = 0;
  while (bytes->size() <= limit.bytes) {
    size_t at = bytes->size();
    bytes->resize(at + size_t(std::min<uint64_t>(kChunk, limit.bytes + 1 - at)));
    ssize_t got = ::read(fd, bytes->data() + at, bytes->size() - at);
    int e = errno;
    bytes->resize(at + size_t(got > 0 ? got : 0));
    if (got > 0 || (got < 0 && e == EINTR)) continue;
    if (got < 0) read_errno = e;
    break;
  }
  ::close(fd);
  if (read_errno != 0) {
    *error = path + ": " + std::strerror(read_errno);
    bytes->clear();
    return false;
  }
  if (bytes->size() > limit.bytes) {
    too_large();
    return false;
  }
  return true;
}

bool WriteFilesAtomically(const std::vector<FileToWrite>& files, bool replace, std::string* error) {
  // What is left staged when this returns goes with the objects.
  std::vector<std::unique_ptr<base::StagedFile>> staged;
  for (const FileToWrite& file : files) {
    staged.push_back(std::make_unique<base::StagedFile>());
    if (!WriteTemporary(file, staged.back().get(), replace, error)) return false;
  }
  // A stop waits until every output is in place, so it finds all of them there or none.
  auto hold = base::HoldStops();
  for (size_t i = 0; i < files.size(); ++i) {
    if (staged[i]->Commit(error, files[i].mode)) continue;
    // Without replacing, those put in place before were new: they go again, so none is there.
    if (!replace)
      for (size_t j = 0; j < i; ++j) ::unlink(files[j].path.c_str());
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, int mode, std::string* error) {
  return WriteFilesAtomically({{path, bytes, mode}}, true, error);
}

}  // namespace authoring
