// Archives for the archive tests, made here by the tools that make them elsewhere: Python's
// zipfile and tarfile, 7z, xorriso and lha, each over a folder staged with known time stamps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/tools_fixture.h"

namespace archive_test {

// The time stamp every staged file carries: 1994-03-02 13:45:10 UTC, an even second since a
// ZIP keeps two-second steps.
inline constexpr int64_t kStagedTime = 762615910;
inline constexpr const char* kStagedTimeText = "1994-03-02 13:45:10";

// Runs a shell command, failing the test when it does not exit 0.
void Shell(const std::string& command);
std::string Quoted(const std::string& text);

// Packs the files under dir into out, by their names relative to dir: kind is "zip", "tar"
// (gzip-compressed), "7z", "iso" (ISO 9660 with Joliet and Rock Ridge) or "lha".
void Pack(const std::string& dir, const std::string& out, const std::string& kind);
// Runs a Python program with its arguments, failing the test when it does not exit 0.
void Python(const std::string& program, const std::vector<std::string>& arguments);

// Writes a file, making the folders it goes in, dated kStagedTime.
void Put(const std::string& path, const std::vector<uint8_t>& bytes);

// A small show of two slides, its pictures told apart by first.
std::vector<uint8_t> Show(int first);

// What pictavo info said.
struct Said {
  int code;
  std::string out, err;
};
Said Info(const std::string& path, bool json = false);

// What the pictavo the build made said, run as a child with arguments, and the most memory it
// held (its peak resident set) beyond what it holds when it does next to nothing (--version):
// a sanitizer's build starts out some 150 MB larger, and that is no memory the reading took.
struct Ran {
  int code;
  std::string out, err;
  long held_kilobytes;
};
// A child that spins is stopped by a limit on its processor time, so that a fault ends the test.
Ran RunPictavo(const std::string& scratch_dir, const std::vector<std::string>& arguments);

// Every test here reads time stamps in UTC, so that the listings do not depend on the machine's zone.
void UseUtc();

}  // namespace archive_test
