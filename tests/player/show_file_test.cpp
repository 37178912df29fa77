// The show file: the root-file check, the slide table and LoadShow's failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "player/show_file.h"
#include "tests/player/player_fixture.h"

namespace {

using player_test::Bytes;
using player_test::PlayerTest;
using player_test::Slide;
using player_test::StdoutToStderr;
using player_test::WriteFile;

using LoadShowTest = PlayerTest;

// Anchored at both ends, so the child may print nothing before or after this line. The exit-code
// checks that use it also expect 2.
constexpr char kAbortLine[] = "^Pictavo aborted\\.  Could not find root file \"SHOW\\.exe\"\\.\n$";
// A snprintf format and a regular expression at once: %03d becomes the error number, while the
// brace counts and the doubled backslash are left for the matcher. With no caret, text before the
// error line is accepted; the dollar sign makes it the last output.
constexpr char kErrorLine[] = "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$";

std::string ErrorPattern(int error) {
  char line[80];
  std::snprintf(line, sizeof line, kErrorLine, error);
  return line;
}

// Slides whose records differ, so a record read into the wrong slot shows.
std::vector<authoring::SlideEntry> Slides(int n) {
  // The slide at index i differs from the others in three places. Index 2, for example, gets the
  // block {2, 0}, the name "S3" and palette byte 2 set to 3.
  std::vector<authoring::SlideEntry> slides;
  for (int i = 0; i < n; ++i) {
    authoring::SlideEntry s = Slide({uint8_t(i), 0});
    s.name = "S" + std::to_string(i + 1);
    s.palette[i] = uint8_t(i + 1);
    slides.push_back(s);
  }
  return slides;
}

TEST_F(LoadShowTest, FailureTable) {
  // The file starts with 25000 bytes the loader ignores, then the count byte at offset 25000, then
  // records of 835 bytes from offset 25001. Cutting at 25001 + 835 + 400 keeps the first record
  // whole and 400 bytes of the second, while the count still says 2.
  Bytes two_records = authoring::BuildShowFile(Slides(2));
  Bytes one_and_a_half(two_records.begin(), two_records.begin() + 25001 + 835 + 400);
  Bytes count_255 = authoring::BuildShowFile(Slides(70), uint8_t(255));
  struct Case {
    const char* what;
    Bytes file;
    int exit_code;
    std::string pattern;
  } cases[] = {
      {"no count byte", Bytes(25000, 0), 100, ErrorPattern(100)},
      {"no record behind the count", authoring::BuildShowFile({}, uint8_t(1)), 100, ErrorPattern(100)},
      {"last record cut short", one_and_a_half, 100, ErrorPattern(100)},
      {"71 slides", authoring::BuildShowFile(Slides(71)), 201, ErrorPattern(201)},
      // The range test comes before the read: 70 records are there, the 71st would be a short read.
      {"count 255 over 70 records", count_255, 201, ErrorPattern(201)},
  };
  for (const Case& c : cases) {
    WriteFile("SHOW.exe", c.file);
    // LoadShow ends the process on these failures, so each case runs in a child and the loop goes
    // on in the parent. Death tests match only the error stream, which is why the child redirects
    // its output first.
    EXPECT_EXIT(
        {
          StdoutToStderr();
          LoadShow();
        },
        ::testing::ExitedWithCode(c.exit_code), c.pattern)
        << c.what;
  }
}

TEST_F(LoadShowTest, RootFileThatCannotBeOpenedGivesTheAbortLineAlone) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        LoadShow();
      },
      ::testing::ExitedWithCode(2), kAbortLine);
  // Now the name exists but is no regular file. Without the assertion, a failed mkdir would let
  // the second check merely repeat the first.
  ASSERT_EQ(mkdir("SHOW.exe", 0755), 0);
  EXPECT_EXIT(
      {
        StdoutToStderr();
        LoadShow();
      },
      ::testing::ExitedWithCode(2), kAbortLine)
      << "a directory of that name";
}

TEST_F(LoadShowTest, ReadOnlyAndOtherCaseRootFilesLoad) {
  for (const char* name : {"SHOW.exe", "SHOW.EXE", "show.exe"}) {
    WriteFile(name, authoring::BuildShowFile(Slides(3)));
    // Some users can write to a file whatever its protection. The load is still worth checking
    // then, so this is a note and not a failure.
    if (!player_test::MakeReadOnly(name)) std::printf("note: %s stays writable for this user\n", name);
    // LoadShow runs in this process and SlideCount outlives each round. The impossible -1 keeps a
    // count of 3 from the previous name from passing as this round's result.
    SlideCount = -1;
    LoadShow();
    EXPECT_EQ(SlideCount, 3) << name;
    // The protection has to come off before the file can be removed, and the file has to go so
    // that the next spelling is the only one in the directory.
    test_support::SetImmutable(name, false);
    std::filesystem::remove(name);
  }
}

TEST_F(LoadShowTest, SlotsHoldTheRecordsAsTheyStandAndNothingBehindTheCount) {
  struct Case {
    int records;
    int count;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {70, 70}};
  for (const Case& c : cases) {
    Bytes file = authoring::BuildShowFile(Slides(c.records));
    // The bytes before the table have no influence.
    for (size_t i = 0; i < 25000; ++i) file[i] = uint8_t(i * 13 + 5);
    // A file that ends right behind the last record loads: the blocks are not looked at.
    file.resize(25001 + 835 * size_t(c.records));
    WriteFile("SHOW.exe", file);
    // The filler marks slots that LoadShow has not written, and wipes out the records of the
    // previous case.
    std::memset(SlideTable, 0xA5, 70 * sizeof(SlideRecord));
    LoadShow();
    ASSERT_EQ(SlideCount, c.count);
    for (int i = 0; i < c.count; ++i)
      EXPECT_EQ(std::memcmp(&SlideTable[i], &file[25001 + 835 * size_t(i)], 835), 0) << "slot " << i + 1;
    // With 70 records the table is full and there is no slot behind the last one to look at.
    // Otherwise the first and last bytes of the next 835-byte slot must still hold the filler.
    if (c.count < 70) {
      const auto* behind = reinterpret_cast<const uint8_t*>(&SlideTable[c.count]);
      EXPECT_EQ(behind[0], 0xA5);
      EXPECT_EQ(behind[834], 0xA5);
    }
  }
}

TEST_F(LoadShowTest, RecordFieldsReadLittleEndian) {
  authoring::SlideEntry s = Slide({1, 2, 3});
  // All four bytes differ, so a wrong byte order shows: reversed, this would read 0x04030201. The
  // -3 below checks that the sign of a 16-bit field survives, and the size of 3 comes from the
  // three-byte block.
  s.image_offset = 0x01020304;
  s.in_effect = -3;
  s.out_effect = 0x0102;
  WriteShow({s});
  LoadShow();
  EXPECT_EQ(SlideImageOffset(SlideTable[0]), 0x01020304);
  EXPECT_EQ(SlideImageSize(SlideTable[0]), 3);
  EXPECT_EQ(SlideInEffect(SlideTable[0]), -3);
  EXPECT_EQ(SlideOutEffect(SlideTable[0]), 0x0102);
}

using FileExistsTest = PlayerTest;

TEST_F(FileExistsTest, LeavesNoFileOpenAndNoStatusBehind) {
  WriteFile("present.bin", {1});
  ASSERT_EQ(mkdir("adir", 0755), 0);
  // POSIX open returns the lowest free descriptor. Once closed, this number must come back after
  // each FileExists call; a higher one means the call kept a file open.
  int probe = ::open("/dev/null", O_RDONLY);
  ::close(probe);
  // The second name differs from the file on disk only in case and must still be found, whereas a
  // directory does not count as a file.
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {{"present.bin", true}, {"PRESENT.BIN", true}, {"absent.bin", false}, {"adir", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
    EXPECT_EQ(IoResult(), 0) << c.name;
    int next = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(next, probe) << c.name << ": a descriptor stayed open";
    ::close(next);
  }
}

}  // namespace
