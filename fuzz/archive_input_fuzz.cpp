// Any bytes as an archive (ZIP, 7z, RAR, LHA, CAB, ISO 9660, tar with any compression, nested):
// walking it for shows and reading a member by name must end, within the budgets, without
// reading or writing outside a buffer, whatever its headers claim. The bytes are handed over as
// a file in memory, so that the reader is driven through the paths it takes for any file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "inspect/archive_input.h"

namespace {

// The names the seeds hold their shows under, so that a member still named so after a mutation
// is read by name as well as found by the walk.
const char* const kSeedMembers[] = {"SMALL.EXE", "SHOWS/SMALL.EXE", "INNER.ZIP!SMALL.EXE",
                                    "CD.ISO!INNER.ZIP!SMALL.EXE"};

int MemoryFile() {
  static const int fd = memfd_create("archive_input_fuzz", 0);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size))) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // The scan's walk, which opens the file once, must take the same files for archives as
  // IsArchiveFile does, and find the same shows and fail alike as the walk of a known archive.
  std::vector<std::string> found, walked;
  std::string error, walk_error;
  const inspect::ArchiveScan scan = inspect::ScanArchiveFile(
      path, [&](inspect::ArchiveShow&& show) { found.push_back(show.member); }, &error);
  if ((scan == inspect::ArchiveScan::kNotAnArchive) == inspect::IsArchiveFile(path)) std::abort();
  if (scan != inspect::ArchiveScan::kNotAnArchive) {
    const bool whole = inspect::ForEachArchiveShow(
        path, [&](inspect::ArchiveShow&& show) { walked.push_back(show.member); }, &walk_error);
    if (walked != found || whole != (scan == inspect::ArchiveScan::kWhole) || walk_error != error) std::abort();
  }
  for (const char* name : kSeedMembers) found.push_back(name);
  for (const std::string& member : found) {
    inspect::ArchiveShow show;
    // A show the walk found is read again by its name, down through the archives it is nested in.
    inspect::ReadArchiveMember(path + "!" + member, &show, &error);
  }
  return 0;
}
