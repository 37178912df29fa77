// The palette fade watched from outside: the 43 palettes it sends to the DAC against their
// closed forms, their place against the retraces, and the moment the frame changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "display_test_support.h"
#include "platform/machine_time.h"

namespace {

using namespace display_test;

constexpr int kWrites = 43;

// Components 0..63 twelve times over, so one fade shows every value's course.
PaletteData EveryLevel() {
  PaletteData p;
  for (int i = 0; i < 768; ++i) p.levels[i] = uint8_t(i % 64);
  return p;
}

// Level of a component of c after write w of the fade (0-based).
int ExpectedLevel(int w, int c) {
  const int step = c / 20 + 1;
  if (w < 21) return std::max(0, c - (w + 1) * step);     // fade-out pass w + 1
  if (w == 21) return 0;                                  // the black write
  if (w < 42) return std::min(c, (w - 21) * (step + 1));  // fade-in pass w - 21
  return c;                                               // the final write
}

class PaletteFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOnWatched();
    SetScreenMode(kSelectorGraphics);
    FillSource();
    std::memset(Source() + kFrameBytes, 0xFE, 1000);  // a copy beyond 64000 bytes would show
    // Only the copy is set; the DAC still holds the mode's own colours.
    CurrentPalette = EveryLevel();
    ASSERT_NE(std::memcmp(DacLevels(), CurrentPalette.levels, 768), 0);
    VirtualClockSet(RetraceStartNs(5) + 1'000'000);
    DacWrites().clear();
    Presents().clear();
    before_.assign(AddressSpace(), AddressSpace() + kAddressSpaceBytes);
    start_ = MachineNow();
    RunTransition(kSource, ScreenPointer, Effect::PaletteFade);
    end_ = MachineNow();
  }
  void TearDown() override { StopWatching(); }

  std::vector<uint8_t> before_;  // the whole address space before the fade
  int64_t start_ = 0;
  int64_t end_ = 0;
};

TEST_F(PaletteFadeTest, FortyThreePalettesFollowTheClosedForms) {
  ASSERT_EQ(DacWrites().size(), size_t(kWrites) * 768);
  for (int w = 0; w < kWrites; ++w) {
    for (int i = 0; i < 768; ++i) {
      const DacWriteEvent& e = DacWrites()[size_t(w) * 768 + size_t(i)];
      ASSERT_EQ(e.entry, i / 3);
      ASSERT_EQ(e.component, i % 3);
      int c = i % 64;
      ASSERT_EQ(e.value, ExpectedLevel(w, c)) << "write " << w << ", component value " << c;
    }
  }
  EXPECT_EQ(std::memcmp(CurrentPalette.levels, EveryLevel().levels, 768), 0) << "the fade keeps its reference";
  EXPECT_EQ(std::memcmp(DacLevels(), CurrentPalette.levels, 768), 0);
}

TEST_F(PaletteFadeTest, EachWriteTakesTheStartsOfTwoRetracesEightySixInAll) {
  const int64_t first = RetraceIndexAt(start_) + 1;
  for (size_t i = 0; i < DacWrites().size(); ++i) {
    const int64_t expected = first + int64_t(i / 768) * 2 + (i % 768 < 387 ? 0 : 1);
    ASSERT_EQ(RetraceIndexAt(DacWrites()[i].time_ns), expected) << "byte " << i;
    ASSERT_TRUE(InRetraceAt(DacWrites()[i].time_ns)) << "byte " << i;
  }
  EXPECT_EQ(RetraceIndexAt(end_) - RetraceIndexAt(start_), 86);
  EXPECT_LT(end_ - RetraceStartNs(RetraceIndexAt(end_)), 2'000) << "ends right after the last retrace start";
  EXPECT_NEAR(double(end_ - start_) / 1e9, 86 / 70.0863, 0.015);
}

TEST_F(PaletteFadeTest, FrameChangesOnceWhileTheScreenIsBlackAndNothingElseIsWritten) {
  std::vector<uint8_t> old_frame(kFrameBytes, 0);
  std::vector<uint8_t> new_frame(Source(), Source() + kFrameBytes);
  const std::vector<uint8_t> black(768, 0);
  ASSERT_GE(Presents().size(), 86u);
  size_t first_new = Presents().size();
  for (size_t i = 0; i < Presents().size(); ++i) {
    const Present& p = Presents()[i];
    bool is_new = p.frame == new_frame;
    ASSERT_TRUE(is_new || p.frame == old_frame) << "retrace " << p.retrace << " shows a mixed frame";
    if (is_new && first_new == Presents().size()) first_new = i;
    if (!is_new) {
      ASSERT_EQ(first_new, Presents().size()) << "the old frame came back";
    }
  }
  ASSERT_GT(first_new, 0u);
  ASSERT_LT(first_new, Presents().size());
  EXPECT_EQ(Presents()[first_new - 1].dac, black) << "last retrace of the old frame";
  EXPECT_EQ(Presents()[first_new].dac, black) << "first retrace of the new frame";
  // Write w starts at retrace first + 2w: the copy falls after the black write (w = 21), before
  // the first fade-in write.
  EXPECT_EQ(Presents()[first_new].retrace, RetraceIndexAt(start_) + 1 + 2 * 22);
  EXPECT_EQ(std::memcmp(Frame(), Source(), kFrameBytes), 0);
  const uint32_t frame_start = LinearAddress(kGraphicsFrame);
  for (uint32_t a = 0; a < kAddressSpaceBytes; ++a) {
    if (a >= frame_start && a < frame_start + kFrameBytes) continue;
    ASSERT_EQ(AddressSpace()[a], before_[a]) << "address " << std::hex << a;
  }
}

}  // namespace
