// Screen modes and the palette as the hardware sees them: the DAC writes and their place
// against the retrace, the reads, the mode calls and the refused selector.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display_test_support.h"
#include "tests/platform/terminal_capture.h"
#include "platform/machine_time.h"

namespace {

using namespace display_test;

// Every level stays in 0..63, the range of a DAC component. Seeds from 0 to 63 give palettes that
// differ at each position, so an old colour can't pass for a new one: with seed 7 the levels start
// 7, 12, 17, with seed 11 they start 11, 16, 21.
PaletteData PatternPalette(int seed) {
  PaletteData p;
  for (int i = 0; i < 768; ++i) p.levels[i] = uint8_t((i * 5 + seed) % 64);
  return p;
}

// Walks forward one nanosecond at a time and returns the last moment still inside retrace k. It
// needs no knowledge of the retrace's length.
int64_t LastMomentOfRetrace(int64_t k) {
  int64_t t = RetraceStartNs(k);
  while (InRetraceAt(t + 1)) ++t;
  return t;
}

bool SameLevels(const uint8_t* a, const uint8_t* b, int n = 768) { return std::memcmp(a, b, size_t(n)) == 0; }

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override { PowerOnWatched(); }
  void TearDown() override { StopWatching(); }
};

TEST_F(PaletteTest, WriteSplitsThePaletteOverTheStartsOfTwoRetraces) {
  struct Case {
    const char* when;
    int64_t call_at;
    int64_t first_retrace;  // the retrace whose start carries entries 0..128
  };
  // The write waits for a retrace to start, and being inside one is not enough. A call at the very
  // start of retrace 2 has missed that start and goes to 3, while a call one nanosecond earlier
  // still catches 2.
  const Case cases[] = {
      {"between retraces", RetraceStartNs(2) + 100'000, 3},
      {"one nanosecond before a retrace", RetraceStartNs(2) - 1, 2},
      {"at the very start of a retrace", RetraceStartNs(2), 3},
      {"in the middle of a retrace", RetraceStartNs(2) + 30'000, 3},
      {"at the last moment of a retrace", LastMomentOfRetrace(2), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    // Each case gets a fresh machine, so the recorded writes, the presents and the old colours
    // belong to this call alone.
    PowerOnWatched();
    const int64_t at = c.call_at;
    VirtualClockSet(at);
    // A copy, because the write below changes the DAC while the viewer checks still need the old
    // colours.
    const std::vector<uint8_t> old_dac(DacLevels(), DacLevels() + 768);
    PaletteData p = PatternPalette(7);
    WriteDacPalette(p.levels);
    int64_t end = MachineNow();

    const auto& w = DacWrites();
    ASSERT_EQ(w.size(), 768u);
    for (size_t i = 0; i < w.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(w[i].entry, i / 3);
      ASSERT_EQ(w[i].component, i % 3);
      ASSERT_EQ(w[i].value, p.levels[i]);
      // The split is at byte 387 = 129 * 3: entries 0..128 go out in the first retrace, entries
      // 129..255 in the next.
      int64_t retrace = c.first_retrace + (i < 387 ? 0 : 1);
      ASSERT_EQ(RetraceIndexAt(w[i].time_ns), retrace);
      ASSERT_TRUE(InRetraceAt(w[i].time_ns));
    }
    // For the call one nanosecond before retrace 2 the index goes from 1 to 3, for the others from
    // 2 to 4.
    EXPECT_EQ(RetraceIndexAt(end) - RetraceIndexAt(at), 2) << "retrace starts within one call";
    EXPECT_TRUE(SameLevels(DacLevels(), p.levels));

    // The viewer's side: old colours at the first retrace, half new at the second.
    const Present* first = nullptr;
    const Present* second = nullptr;
    for (const Present& f : Presents()) {
      if (f.retrace == c.first_retrace) first = &f;
      if (f.retrace == c.first_retrace + 1) second = &f;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The present of a retrace shows the DAC as it was before that retrace's own writes, so the
    // first half becomes visible one retrace after it is sent.
    EXPECT_TRUE(SameLevels(first->dac.data(), old_dac.data()));
    EXPECT_TRUE(SameLevels(second->dac.data(), p.levels, 387));
    EXPECT_TRUE(SameLevels(second->dac.data() + 387, old_dac.data() + 387, 381));
  }
}

TEST_F(PaletteTest, ReadTakesAllEntriesFromTheDacWithoutWaiting) {
  PaletteData p = PatternPalette(11);
  // The DAC is loaded through its ports: the write index is set once and then moves on by itself
  // after each three components.
  PortOut(kDacWriteIndexPort, 0);
  for (uint8_t v : p.levels) PortOut(kDacDataPort, v);
  PortOut(kDacReadIndexPort, 200);  // a read index left elsewhere must not matter
  PortIn(kDacDataPort);
  int64_t before = MachineNow();

  uint8_t raw[768];
  // 0xEE is above 63, so a byte that the read leaves out can't match the pattern.
  std::memset(raw, 0xEE, sizeof raw);
  ReadDacPalette(raw);
  EXPECT_TRUE(SameLevels(raw, p.levels));
  PaletteData read;
  ReadPalette(&read);
  EXPECT_TRUE(SameLevels(read.levels, p.levels));
  // The virtual clock must not have moved across both reads: unlike a write, a read waits for no
  // retrace.
  EXPECT_EQ(MachineNow(), before);
}

TEST_F(PaletteTest, SetPaletteWritesTheDacBeforeItKeepsTheCopy) {
  static PaletteData target;
  // The observer below captures nothing, so what it looks at has static storage.
  static bool copy_kept_before_last_write;
  CurrentPalette = PatternPalette(1);
  target = PatternPalette(2);
  // Starts as true, so the test also fails if the observer never sees the last component of entry
  // 255.
  copy_kept_before_last_write = true;
  SetDacWriteObserver([](const DacWriteEvent& e) {
    // The observer keeps the events itself, since the count below is taken from DacWrites().
    DacWrites().push_back(e);
    if (e.entry == 255 && e.component == 2)
      copy_kept_before_last_write = SameLevels(CurrentPalette.levels, target.levels);
  });
  SetPalette(target);
  EXPECT_EQ(DacWrites().size(), 768u);
  EXPECT_FALSE(copy_kept_before_last_write);
  EXPECT_TRUE(SameLevels(DacLevels(), target.levels));
  EXPECT_TRUE(SameLevels(CurrentPalette.levels, target.levels));
}

TEST_F(PaletteTest, RestoreStartupPaletteSetsItAsTheCurrentOne) {
  StartupPalette = PatternPalette(3);
  CurrentPalette = PatternPalette(4);
  // The startup palette must reach both the DAC and CurrentPalette, or a later fade would work
  // from the wrong reference.
  RestoreStartupPalette();
  EXPECT_EQ(DacWrites().size(), 768u);
  EXPECT_TRUE(SameLevels(DacLevels(), StartupPalette.levels));
  EXPECT_TRUE(SameLevels(CurrentPalette.levels, StartupPalette.levels));
}

TEST_F(PaletteTest, EachSelectorSetsItsBiosModeAndFramePointer) {
  // A pointer that no mode sets. Selectors 0 to 3 must leave it as it is; only 4 and 5 bring a
  // frame address of their own.
  const FarPointer kUntouched = {0x1234, 0x0010};
  struct Case {
    uint8_t selector;
    uint8_t bios_mode;
    FarPointer pointer_after;
  };
  const Case cases[] = {
      {0, 0x04, kUntouched}, {1, 0x0D, kUntouched},       {2, 0x10, kUntouched},
      {3, 0x12, kUntouched}, {4, 0x13, {0xA000, 0x0000}}, {5, 0x03, {0xB800, 0x0000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.selector));
    PowerOnWatched();
    StartupPalette = PatternPalette(5);
    CurrentPalette = PatternPalette(6);
    ScreenPointer = kUntouched;
    ScreenMode = 5;
    // Starts from mode 13h with a marked byte in the frame, so that the clearing by the mode call
    // can be seen. The counter is reset afterwards to leave this call out.
    BiosSetVideoMode(0x13);
    Frame()[1234] = 9;
    ModeSets() = 0;

    SetScreenMode(c.selector);
    EXPECT_EQ(ModeSets(), 1);
    EXPECT_EQ(BiosVideoMode(), c.bios_mode);
    EXPECT_EQ(ScreenMode, c.selector);
    EXPECT_TRUE(ScreenPointer == c.pointer_after);
    // Only the text selector brings the startup palette back. The others send nothing to the DAC
    // and leave CurrentPalette alone.
    if (c.selector == kSelectorText) {
      EXPECT_EQ(DacWrites().size(), 768u);
      EXPECT_TRUE(SameLevels(CurrentPalette.levels, StartupPalette.levels));
      EXPECT_TRUE(SameLevels(DacLevels(), StartupPalette.levels));
    } else {
      EXPECT_TRUE(DacWrites().empty());
      EXPECT_TRUE(SameLevels(CurrentPalette.levels, PatternPalette(6).levels));
    }
    if (c.selector != kSelectorText) {
      EXPECT_EQ(Frame()[1234], 0) << "video memory is cleared by the mode call";
    }
  }
}

TEST_F(PaletteTest, TextModeTwiceRestoresTheStartupPaletteTwice) {
  StartupPalette = PatternPalette(8);
  SetScreenMode(kSelectorGraphics);
  // Moves the DAC and the copy away from the startup palette, so the first return to text mode has
  // something to restore.
  SetPalette(PatternPalette(9));
  DacWrites().clear();
  ModeSets() = 0;

  const std::string terminal = terminal_capture::OnTerminal([] {
    SetScreenMode(kSelectorText);
    SetScreenMode(kSelectorText);
  });
  EXPECT_EQ(terminal_capture::Count(terminal, "\x1b[2J"), 2) << "the text screen is cleared each time";
  EXPECT_EQ(ModeSets(), 2);
  ASSERT_EQ(DacWrites().size(), 2 * 768u);
  // The index modulo 768 compares both passes with the same palette, so the second call must send
  // all of it again although nothing has changed.
  for (size_t i = 0; i < DacWrites().size(); ++i) ASSERT_EQ(DacWrites()[i].value, StartupPalette.levels[i % 768]) << i;
  EXPECT_EQ(ScreenMode, kSelectorText);
  EXPECT_TRUE(ScreenPointer == MakeFar(kTextSegment, 0));
  EXPECT_TRUE(SameLevels(CurrentPalette.levels, StartupPalette.levels));
}

// The child tells at its end what it left behind; any mode call would show up before the report.
void SetRefusedSelector(uint8_t selector) {
  // The first callback reports each mode call and the last one reports the state at exit, which
  // gives the order of events in the child's output.
  static const HostPresenter presenter{[](uint8_t mode) { std::fprintf(stderr, "mode call %02X\n", mode); },
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       [](int) {
                                         std::fprintf(stderr, "left mode %d pointer %04X:%04X\n", ScreenMode,
                                                      ScreenPointer.segment, ScreenPointer.offset);
                                       }};
  VirtualHostPowerOn(&presenter, 0);
  SetScreenMode(kSelectorGraphics);
  // A death test matches standard error only, so standard output is pointed there before the call
  // that ends the process.
  std::fflush(stderr);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  SetScreenMode(selector);
}

TEST(ScreenModeDeathTest, SelectorOutsideTheTableIsRangeError201BeforeTheBios) {
  // 6 is the first selector past the table and 255 the largest a byte can hold.
  for (uint8_t selector : {uint8_t(6), uint8_t(255)}) {
    SCOPED_TRACE(int(selector));
    // The pattern is anchored at both ends: the single mode call is the one for the graphics mode,
    // so the refused selector made none, and the mode and pointer are still those of selector 4.
    EXPECT_EXIT(SetRefusedSelector(selector), ::testing::ExitedWithCode(201),
                "^mode call 13\nRuntime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\\.\nleft mode 4 pointer A000:0000\n$");
  }
}

}  // namespace
