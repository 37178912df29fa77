// Start-up configuration: the root file's name from the name field, the template refusal and
// the memory blocks obtained at start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/screen_mode.h"
#include "platform/heap.h"
#include "platform/pc_memory.h"
#include "player/configuration.h"
#include "player/show_file.h"
#include "tests/player/player_fixture.h"

namespace {

using player_test::StdoutToStderr;

struct Field {
  uint8_t bytes[12];
};

// Builds the twelve-byte field: a length byte, then eleven characters padded with spaces. Longer
// text is cut at eleven. The length is stored as given and need not agree with the text, so
// MakeField(3, "GALVORN") holds all seven letters but counts only three.
Field MakeField(uint8_t length, const char* text) {
  Field f;
  f.bytes[0] = length;
  std::memset(f.bytes + 1, ' ', 11);
  std::memcpy(f.bytes + 1, text, std::strlen(text) < 11 ? std::strlen(text) : 11);
  return f;
}

class Configuration : public ::testing::Test {
 protected:
  test_support::PlayerMachine machine_{&player_test::kEndGuard, 0, nullptr};
};

TEST_F(Configuration, RootFileNameFromTheField) {
  // The expected names show the rules: trailing spaces go while leading and inner ones stay, a
  // length above 11 acts as 11, and the name with ".exe" is cut to twelve characters. "ABCDEFGH"
  // just fits with 8 + 4 = 12, while eleven letters leave room for the dot alone.
  struct Case {
    Field field;
    const char* root_file;
  } cases[] = {
      {MakeField(11, "GALVORN"), "GALVORN.exe"},
      {MakeField(11, ""), ".exe"},
      {MakeField(11, " A  B"), " A  B.exe"},
      {MakeField(11, "ABCDEFGHIJK"), "ABCDEFGHIJK."},
      {MakeField(11, "ABCDEFGH"), "ABCDEFGH.exe"},
      {MakeField(11, "zzzshow"), "zzzshow.exe"},
      {MakeField(11, "ZZ"), "ZZ.exe"},
      {MakeField(11, "ZzZ"), "ZzZ.exe"},
      {MakeField(3, "GALVORN"), "GAL.exe"},
      {MakeField(0, "GALVORN"), ".exe"},
      {MakeField(2, "ZZZZZZZZZZZ"), "ZZ.exe"},
      {MakeField(255, "LONGNAME"), "LONGNAME.exe"},
  };
  for (const Case& c : cases) {
    // Every InitConfiguration call takes its blocks from the heap, so each case starts from a full
    // one.
    HeapReset(kHeapDefaultBytes);
    OverrideRootNameField(c.field.bytes);
    InitConfiguration();
    EXPECT_STREQ(RootFileNameCString(), c.root_file);
    EXPECT_EQ(RootFileName.length, std::strlen(c.root_file));
  }
}

TEST_F(Configuration, TemplateFieldsAreRefused) {
  // These four show three capital Z's within the counted length, whatever follows them. The near
  // misses "ZZ", "ZzZ" and a count of 2 over eleven Z's are accepted in the test above.
  const Field templates[] = {MakeField(11, "ZZZZZZZZZZZ"), MakeField(11, "ZZZ"), MakeField(3, "ZZZ"),
                             MakeField(11, "ZZZshow")};
  for (const Field& f : templates) {
    EXPECT_EXIT(
        {
          StdoutToStderr();
          OverrideRootNameField(f.bytes);
          InitConfiguration();
        },
        ::testing::ExitedWithCode(0), "^This is NOT a standalone program\\.  Please run PICTAVO\\.\n$");
  }
}

TEST_F(Configuration, TheProgramsOwnFieldIsTheTemplate) {
  uint8_t field[12];
  ReadRootNameField(field);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 12), "\x0bZZZZZZZZZZZ");
}

TEST_F(Configuration, BlocksInOrderAndTextScreenMode) {
  Field f = MakeField(11, "SHOW");
  OverrideRootNameField(f.bytes);
  // Starts from the other mode, so the check below can only pass if InitConfiguration changed it.
  ScreenMode = kSelectorGraphics;
  InitConfiguration();
  EXPECT_EQ(ScreenMode, kSelectorText);
  uint32_t work = LinearAddress(WorkBuffer);
  uint32_t next = LinearAddress(NextImageBuffer);
  // SlideTable is a host pointer; subtracting the start of the address space makes it comparable
  // with the two linear addresses.
  uint32_t table = uint32_t(reinterpret_cast<uint8_t*>(SlideTable) - AddressSpace());
  EXPECT_GE(next, work + kImageBufferBytes);
  EXPECT_GE(table, next + kImageBufferBytes);
  EXPECT_LE(table + 70 * sizeof(SlideRecord), uint32_t(kGraphicsSegment) * 16);
  EXPECT_EQ(HeapFreeBytes(), kHeapDefaultBytes - 65008 - 65008 - 58464);
}

TEST_F(Configuration, TooLittleMemoryStopsBeforeTheTemplateCheck) {
  Field f = MakeField(11, "ZZZZZZZZZZZ");
  // The heap runs out at a different block each time: 0 fails at the first, 65008 holds only the
  // first, and 65008 * 2 + 58448 is 16 bytes short of the third, which takes 58464. The field is a
  // template, so error 203 instead of the refusal shows which check comes first.
  for (uint32_t heap : {0u, 65008u, 65008u * 2 + 58448}) {
    EXPECT_EXIT(
        {
          StdoutToStderr();
          HeapReset(heap);
          OverrideRootNameField(f.bytes);
          InitConfiguration();
        },
        ::testing::ExitedWithCode(203), "^Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$")
        << heap;
  }
}

}  // namespace
