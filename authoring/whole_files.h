// Whole files in and out for the programs that make shows: a read-only, bounded read of a
// regular file, and writes through staged files (base/staged_file.h), so that an output is
// either whole or not there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "player/show_file.h"

namespace authoring {

// The most a reader takes of one kind of input, and that kind's name for the refusal.
struct InputLimit {
  uint64_t bytes;
  const char* kind;  // "a show file"
};
inline constexpr InputLimit kShowFileInput{kLargestShowFileBytes, "a show file"};
// A player program is far smaller; the limit only stops a file that cannot be one.
inline constexpr InputLimit kPlayerFileInput{uint64_t(256) << 20, "a player program"};

// Reads a whole regular file, read-only, and never more than limit.bytes + 1 bytes of it. A
// directory, FIFO, socket or device is refused without opening it, so that nothing waits for a
// writer that never comes, and so is a file longer than the limit: one line naming the file.
bool ReadWholeFile(const std::string& path, const InputLimit& limit, std::vector<uint8_t>* bytes, std::string* error);

// One output: where it goes, its bytes and its permission bits.
struct FileToWrite {
  std::string path;
  std::vector<uint8_t> bytes;
  int mode = 0644;
};
// Writes every file to a temporary file beside it, then renames them into place in order only
// when all are complete; on failure or a stop none of the temporary files stays behind and error
// names the output that failed. Without replace, a file is put in place only where nothing is at
// that moment; one that is there refuses the whole set ("exists already"), and none is left.
bool WriteFilesAtomically(const std::vector<FileToWrite>& files, bool replace, std::string* error);
// One file, replacing what is there.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, int mode, std::string* error);

}  // namespace authoring
