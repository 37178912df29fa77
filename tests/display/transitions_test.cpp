// The transition effects watched from outside. A probe clock sees every pause: at each one it
// takes the bytes that arrived since the last and clears them again, so each step's bytes and a
// byte copied a second time both show. The virtual host's presents show what a viewer sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "display_test_support.h"
#include "platform/bios_data_access.h"
#include "platform/machine_time.h"
#include "platform/random.h"

namespace {

using namespace display_test;

using Bytes = std::vector<uint32_t>;

// Frame offsets in ascending order, the form in which the probe records a step, so the two can be
// compared directly.
Bytes Row(uint32_t r) {
  Bytes b;
  for (uint32_t x = 0; x < 320; ++x) b.push_back(320 * r + x);
  return b;
}
// Ascending offsets 320 apart: Column(319) runs from 319 to 63999.
Bytes Column(uint32_t c) {
  Bytes b;
  for (uint32_t y = 0; y < 200; ++y) b.push_back(320 * y + c);
  return b;
}
// Sorts and drops duplicates, because the probe sees a byte once per step even if both a row and a
// column bring it.
Bytes Union(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  std::sort(b.begin(), b.end());
  b.erase(std::unique(b.begin(), b.end()), b.end());
  return b;
}

// ---- The probe clock: the virtual host's jumps, with a look at the frame at every wait.

namespace probe {

// The bytes that arrived between two waits, and the pause that followed them.
struct Step {
  Bytes bytes;  // ascending
  int64_t pause_ns = 0;
};

int64_t g_now = 0;
bool g_watching = false;
std::vector<Step> g_steps;
// Waiting time that comes before any byte has arrived and so belongs to no step.
int64_t g_pause_before_first = 0;

// Finds arrivals as bytes that are not 0 and sets them back to 0. This works only with a source
// that has no 0 bytes, as such a byte would never count as arrived.
void TakeArrivals() {
  static const uint8_t kBlank[1000] = {};
  uint8_t* frame = Frame();
  bool started = false;
  for (uint32_t block = 0; block < kFrameBytes; block += 1000) {
    // Skips empty blocks of 1000 bytes at once. The sweeps and interleaves wait about 64000 times,
    // and a byte-by-byte look at the whole frame each time would be slow.
    if (std::memcmp(frame + block, kBlank, 1000) == 0) continue;
    for (uint32_t i = block; i < block + 1000; ++i) {
      if (frame[i] == 0) continue;
      // A step is opened only when a byte is found. A wait without arrivals adds its pause to the
      // step before, which is how the outside positions of the interleaves show.
      if (!started) g_steps.emplace_back();
      started = true;
      g_steps.back().bytes.push_back(i);
      frame[i] = 0;
    }
  }
}

int64_t Now() { return g_now; }
void SleepUntil(int64_t deadline, bool (*)(int64_t)) {
  if (g_watching) {
    // Arrivals are taken before the pause is booked, so the pause goes to the step that it
    // follows.
    TakeArrivals();
    (g_steps.empty() ? g_pause_before_first : g_steps.back().pause_ns) += deadline - g_now;
  }
  // Time moves only here and never backwards, so the clock reads exactly the sum of the waits.
  if (deadline > g_now) g_now = deadline;
}
const HostClock kClock{Now, SleepUntil, 0};

// Runs one effect in the 256-colour mode on a probed machine; the orders come from InitDisplay.
void Run(int16_t effect) {
  g_now = 0;
  // The fixed start time gives the same row and column orders in every run.
  MachinePowerOn(&kClock, nullptr, 0x12345);
  InitDisplay();
  SetScreenMode(kSelectorGraphics);
  FillSource();
  // Whatever the setup did is dropped, and watching starts only now, so the steps belong to the
  // effect alone.
  g_steps.clear();
  g_pause_before_first = 0;
  g_watching = true;
  RunTransition(kSource, ScreenPointer, effect);
  // Takes what was copied after the last wait. An effect that copies without pausing, such as Cut,
  // would otherwise leave no step.
  TakeArrivals();
  g_watching = false;
}

}  // namespace probe

// Length of one pause iteration: 1'600'000 of them take exactly one second.
constexpr int64_t kIterationNs = 625;

// What one effect must show to the probe. Where pause_per_step is not 0, pause_total is steps
// times pause_per_step.
struct EffectCase {
  int16_t effect;
  const char* name;
  size_t steps;             // steps that copy bytes
  uint32_t pause_per_step;  // 0 for the interleaves, whose outside positions add to a step
  int64_t pause_total;      // iterations
};

// The palette fade is left out, since it waits for retraces and not for a number of iterations.
// The interleave totals count 12 iterations per position, outside ones included: 13 phases of 4924
// positions make 64012, times 12 is 768'144; 23 phases of 2783 make 64009, times 12 is 768'108.
const EffectCase kEffects[] = {
    {Effect::Cut, "Cut", 1, 0, 0},
    {Effect::WipeFromRight, "WipeFromRight", 320, 5000, 1'600'000},
    {Effect::WipeFromLeft, "WipeFromLeft", 320, 5000, 1'600'000},
    {Effect::SweepFromBottom, "SweepFromBottom", 64000, 25, 1'600'000},
    {Effect::SweepFromTop, "SweepFromTop", 64000, 25, 1'600'000},
    {Effect::BoxIn, "BoxIn", 100, 8000, 800'000},
    {Effect::RandomColumns, "RandomColumns", 320, 3200, 1'024'000},
    {Effect::RandomRows, "RandomRows", 200, 5000, 1'000'000},
    {Effect::RandomRowsAndColumns, "RandomRowsAndColumns", 200, 5000, 1'000'000},
    {Effect::Interleave13, "Interleave13", 64000, 0, 768'144},
    {Effect::Interleave23, "Interleave23", 64000, 0, 768'108},
};

TEST(TransitionSteps, StepsAndPausesFollowTheEffectTable) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    probe::Run(c.effect);
    const auto& steps = probe::g_steps;
    ASSERT_EQ(steps.size(), c.steps);
    EXPECT_EQ(probe::g_pause_before_first, 0) << "an effect starts with a copy, not a pause";
    int64_t total = 0;
    for (const probe::Step& s : steps) total += s.pause_ns;
    EXPECT_EQ(total, c.pause_total * kIterationNs);
    EXPECT_EQ(probe::g_now, c.pause_total * kIterationNs) << "nothing but the pauses takes time";
    if (c.pause_per_step != 0) {
      // The last step is checked too: its pause comes after the final copy.
      for (size_t k = 0; k < steps.size(); ++k)
        ASSERT_EQ(steps[k].pause_ns, int64_t(c.pause_per_step) * kIterationNs) << "step " << k;
    }
  }
}

// The benchmarks hold the real hosts to these times, so they must be what the effects take.
TEST(TransitionSteps, EachEffectTakesItsNominalTime) {
  const int64_t retrace_period = RetraceStartNs(1) - RetraceStartNs(0);
  for (int16_t e = 0; e < kEffectCount; ++e) {
    SCOPED_TRACE(EffectName(e));
    probe::Run(e);
    // The fade first waits for the next retrace, which takes only part of a period, so its time
    // lies less than one period below the nominal one. The other effects must match to the
    // nanosecond.
    if (e == Effect::PaletteFade) {
      EXPECT_LE(probe::g_now, EffectNominalNs(e));
      EXPECT_GT(probe::g_now, EffectNominalNs(e) - retrace_period) << "the fade starts between two retraces";
    } else {
      EXPECT_EQ(probe::g_now, EffectNominalNs(e));
    }
  }
  // The numbers just below and just above the valid range have no name and a time of 0.
  for (int none : {-1, kEffectCount}) {
    EXPECT_EQ(EffectName(none), nullptr) << none;
    EXPECT_EQ(EffectNominalNs(none), 0) << none;
  }
}

TEST(TransitionSteps, InterleavesPauseAlsoAtThePositionsOutsideTheFrame) {
  struct Case {
    int16_t effect;
    int phases_with_outside_position;
  };
  // Each phase visits equally many positions. With step 13 the last one is 63999 + p, outside the
  // frame for phases 1 to 12; with step 23 it is 63986 + p, outside for phases 14 to 22, which
  // makes 9.
  for (Case c : {Case{Effect::Interleave13, 12}, Case{Effect::Interleave23, 9}}) {
    SCOPED_TRACE(c.effect);
    probe::Run(c.effect);
    int single = 0, double_pause = 0;
    for (const probe::Step& s : probe::g_steps) {
      ASSERT_EQ(s.bytes.size(), 1u);
      // A position inside the frame pauses 12 iterations. One outside copies nothing, so its 12
      // are added to the step before it, making 24.
      if (s.pause_ns == 12 * kIterationNs)
        ++single;
      else if (s.pause_ns == 24 * kIterationNs)
        ++double_pause;
    }
    EXPECT_EQ(double_pause, c.phases_with_outside_position);
    // Also rules out any other pause length, as such a step would be in neither count.
    EXPECT_EQ(single + double_pause, 64000);
  }
}

TEST(TransitionSteps, EachStepCopiesWhatTheTableNames) {
  struct Case {
    int16_t effect;
    const char* name;
    std::function<Bytes(uint32_t k)> step;
  };
  // Here k is the step number. The lambdas read RowOrder and ColumnOrder only when called, after
  // Run has had them filled, so they see the orders that the effect used.
  const Case cases[] = {
      {Effect::WipeFromRight, "WipeFromRight", [](uint32_t k) { return Column(319 - k); }},
      {Effect::WipeFromLeft, "WipeFromLeft", [](uint32_t k) { return Column(k); }},
      {Effect::SweepFromBottom, "SweepFromBottom", [](uint32_t k) { return Bytes{63999 - k}; }},
      {Effect::SweepFromTop, "SweepFromTop", [](uint32_t k) { return Bytes{k}; }},
      {Effect::BoxIn, "BoxIn",
       [](uint32_t k) {
         // Four sides of a rectangle that shrinks by one on each side per step. After 100 steps
         // the rows have met in the middle, while columns 100..219 were never copied as columns.
         return Union({Row(k), Column(k), Column(319 - k), Row(199 - k)});
       }},
      {Effect::RandomColumns, "RandomColumns", [](uint32_t k) { return Column(ColumnOrder[k]); }},
      {Effect::RandomRows, "RandomRows", [](uint32_t k) { return Row(RowOrder[k]); }},
      {Effect::RandomRowsAndColumns, "RandomRowsAndColumns",
       [](uint32_t k) {
         return Union({Row(RowOrder[k]), Column(ColumnOrder[k])});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probe::Run(c.effect);
    for (uint32_t k = 0; k < probe::g_steps.size(); ++k) ASSERT_EQ(probe::g_steps[k].bytes, c.step(k)) << "step " << k;
  }
}

TEST(TransitionSteps, InterleavesStartAndEndWhereTheirPhasesDo) {
  probe::Run(Effect::Interleave13);
  // A reference to the probe's own list, which the next Run clears, so it must not be used after
  // that.
  const auto& s13 = probe::g_steps;
  ASSERT_EQ(s13.size(), 64000u);
  // First phase: 12, 25, ..., 63998; last phase: 0, 13, ..., 63999.
  for (uint32_t j = 0; j < 4923; ++j) ASSERT_EQ(s13[j].bytes[0], 12 + 13 * j) << j;
  // Phase 0 comes last and is the only one whose 4924 positions all lie inside the frame, so it
  // fills the last 4924 steps.
  for (uint32_t j = 0; j < 4924; ++j) ASSERT_EQ(s13[64000 - 4924 + j].bytes[0], 13 * j) << j;

  probe::Run(Effect::Interleave23);
  ASSERT_EQ(probe::g_steps.size(), 64000u);
  // The phases run downwards from 22 to 0, so the last byte is the end of phase 0: 23 * 2782 =
  // 63986.
  EXPECT_EQ(probe::g_steps.front().bytes[0], 22u);
  EXPECT_EQ(probe::g_steps.back().bytes[0], 63986u);
}

TEST(TransitionSteps, CoverageOfTheFrame) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    probe::Run(c.effect);
    // Counts the steps in which each byte arrived. Repeats can be seen because the probe clears
    // the frame at every wait.
    std::vector<int> copies(kFrameBytes, 0);
    for (const probe::Step& s : probe::g_steps)
      for (uint32_t i : s.bytes) ++copies[i];
    for (uint32_t i = 0; i < kFrameBytes; ++i) ASSERT_GE(copies[i], 1) << "byte " << i << " never arrived";
    // A byte that its row and its column bring in one step is copied once within that step.
    switch (c.effect) {
      case Effect::BoxIn:
        for (uint32_t i = 0; i < kFrameBytes; ++i) {
          uint32_t x = i % 320, y = i / 320;
          uint32_t row_step = std::min(y, 199 - y);
          int expected = 1;
          // The outer 100 columns on each side come once with their row and once with their
          // column, unless both fall in the same step. At x 10, y 50 the steps are 10 and 50, so 2
          // copies; at x 10, y 10 both are step 10, so 1.
          if (x < 100 || x >= 220) expected = (x < 100 ? x : 319 - x) == row_step ? 1 : 2;
          ASSERT_EQ(copies[i], expected) << "x " << x << ", y " << y;
        }
        break;
      case Effect::RandomRowsAndColumns: {
        // The orders turned round: for each row or column, the step that brings it.
        int row_step[200], column_step[320];
        for (int k = 0; k < 200; ++k) row_step[RowOrder[k]] = k;
        for (int k = 0; k < 320; ++k) column_step[ColumnOrder[k]] = k;
        for (uint32_t i = 0; i < kFrameBytes; ++i) {
          int cs = column_step[i % 320], rs = row_step[i / 320];
          // The effect has only 200 steps, so the 120 columns at places 200 and up in the order
          // never come as columns, and their bytes arrive with the rows alone.
          int expected = cs >= 200 || cs == rs ? 1 : 2;
          ASSERT_EQ(copies[i], expected) << "x " << i % 320 << ", y " << i / 320;
        }
        break;
      }
      default:
        for (uint32_t i = 0; i < kFrameBytes; ++i) ASSERT_EQ(copies[i], 1) << "byte " << i;
        break;
    }
  }
}

// ---- On the virtual host: the whole machine before and after, and frame by frame.

class TransitionHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOnWatched();
    // The random effects take their orders from the display initialisation, so it must run before
    // any transition.
    InitDisplay();
    SetScreenMode(kSelectorGraphics);
    FillSource();
    // Bytes just past either frame, so a stray copy beyond 64000 would change something.
    std::memset(Source() + kFrameBytes, 0xFE, 1000);
    // Fills the 1536 bytes between the end of the frame and the end of its 64 KB segment.
    std::memset(Frame() + kFrameBytes, 0xEE, 0x10000 - kFrameBytes);
    DacWrites().clear();
    Presents().clear();
  }
  void TearDown() override { StopWatching(); }
};

TEST_F(TransitionHostTest, EveryEffectBringsTheWholeFrameAndWritesNothingElse) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE(c.name);
    // The effect before left the frame complete. Without clearing it, an effect that copies
    // nothing would pass.
    std::memset(Frame(), 0, kFrameBytes);
    std::vector<uint8_t> before(AddressSpace(), AddressSpace() + kAddressSpaceBytes);
    int64_t start = VirtualClockNow();
    RunTransition(kSource, ScreenPointer, c.effect);
    EXPECT_EQ(VirtualClockNow() - start, c.pause_total * kIterationNs);
    EXPECT_EQ(std::memcmp(Frame(), Source(), kFrameBytes), 0);
    const uint32_t frame_start = LinearAddress(kGraphicsFrame);
    // Compares all memory outside the frame with its state before the run, so the source and the
    // display's own data must be unchanged as well.
    for (uint32_t a = 0; a < kAddressSpaceBytes; ++a) {
      if (a >= frame_start && a < frame_start + kFrameBytes) continue;
      ASSERT_EQ(AddressSpace()[a], before[a]) << "address " << std::hex << a;
    }
    EXPECT_TRUE(DacWrites().empty()) << "only the fade touches the palette";
  }
}

TEST_F(TransitionHostTest, TheViewerSeesTheFrameGrowFromItsEdge) {
  // Each present must show whole steps, the first m units of the effect's order and nothing else.
  struct Case {
    int16_t effect;
    const char* name;
    // The frame starts as zeros and fills unit by unit, so the number of bytes that have arrived
    // is enough to tell which ones they must be.
    std::function<bool(uint32_t i, uint32_t m)> in_first_m;  // byte i is among the first m units
    uint32_t units;
    uint32_t unit_bytes;
  };
  const Case cases[] = {
      {Effect::WipeFromRight, "WipeFromRight", [](uint32_t i, uint32_t m) { return i % 320 >= 320 - m; }, 320, 200},
      {Effect::WipeFromLeft, "WipeFromLeft", [](uint32_t i, uint32_t m) { return i % 320 < m; }, 320, 200},
      {Effect::SweepFromBottom, "SweepFromBottom", [](uint32_t i, uint32_t m) { return i >= 64000 - m; }, 64000, 1},
      {Effect::SweepFromTop, "SweepFromTop", [](uint32_t i, uint32_t m) { return i < m; }, 64000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Frame(), 0, kFrameBytes);
    Presents().clear();
    RunTransition(kSource, ScreenPointer, c.effect);
    uint32_t last_m = 0;
    int growing = 0;
    for (const Present& p : Presents()) {
      uint32_t arrived = 0;
      for (uint32_t i = 0; i < kFrameBytes; ++i) arrived += p.frame[i] == SourceColour(i);
      ASSERT_EQ(arrived % c.unit_bytes, 0u) << "retrace " << p.retrace << " shows a part of a step";
      // For WipeFromLeft, 3200 arrived bytes are 16 columns, so exactly columns 0..15 must show
      // the source.
      uint32_t m = arrived / c.unit_bytes;
      for (uint32_t i = 0; i < kFrameBytes; ++i)
        ASSERT_EQ(p.frame[i] == SourceColour(i), c.in_first_m(i, m)) << "retrace " << p.retrace << ", byte " << i;
      // A present may repeat the picture of the one before, but may never show less.
      ASSERT_GE(m, last_m);
      growing += m > last_m;
      last_m = m;
    }
    EXPECT_GE(growing, 60) << "about one second of animation at 70 frames a second";
    // The last present comes before the effect ends, so it need not show the whole frame.
    EXPECT_GT(last_m, c.units / 2) << "the last retraces show most of the frame";
  }
}

// Covers the valid numbers 0..11 in every mode but the graphics one, and numbers outside that
// range in all modes.
TEST(TransitionDispatch, DrawsNothingOutsideTheGraphicsModeOrTheTwelveNumbers) {
  std::vector<int16_t> all_numbers = {-32768, -1, 12, 13, 32767};
  for (int16_t e = 0; e <= 11; ++e) all_numbers.push_back(e);
  struct Case {
    uint8_t selector;
    std::vector<int16_t> effects;
  };
  const Case cases[] = {
      {0, all_numbers}, {1, all_numbers}, {2, all_numbers},
      {3, all_numbers}, {5, all_numbers}, {4, {12, -1, 32767, -32768, 100}},
  };
  for (const Case& c : cases) {
    for (int16_t effect : c.effects) {
      SCOPED_TRACE(testing::Message() << "selector " << int(c.selector) << ", effect " << effect);
      PowerOnWatched();
      SetScreenMode(c.selector);
      FillSource();
      // Fills the whole segment with a pattern, so that clearing or copying would change it.
      for (uint32_t i = 0; i < 0x10000; ++i) Frame()[i] = uint8_t(i * 3 + 1);
      DacWrites().clear();
      std::vector<uint8_t> before(AddressSpace(), AddressSpace() + kAddressSpaceBytes);
      int64_t start = VirtualClockNow();
      // Called with the graphics frame and with the current pointer: even a destination that would
      // suit the graphics mode must not get a transition through.
      RunTransition(kSource, kGraphicsFrame, effect);
      RunTransition(kSource, ScreenPointer, effect);
      ASSERT_EQ(std::memcmp(AddressSpace(), before.data(), kAddressSpaceBytes), 0);
      ASSERT_TRUE(DacWrites().empty());
      // A refused transition must not wait either.
      ASSERT_EQ(VirtualClockNow(), start);
    }
  }
  // There is no fixture here to do this at the end of the test.
  StopWatching();
}

// ---- The display initialisation.

struct Orders {
  std::vector<uint16_t> rows, columns;
  bool operator==(const Orders&) const = default;
};

Orders InitAt(int32_t start_ticks) {
  VirtualHostPowerOn(nullptr, start_ticks);
  InitDisplay();
  // Copies the orders out, since the next initialisation overwrites the global arrays.
  return Orders{std::vector<uint16_t>(RowOrder, RowOrder + 200), std::vector<uint16_t>(ColumnOrder, ColumnOrder + 320)};
}

// The exchanges drawn from the run-time's generator seeded at the same time of day: 400 of two
// rows each, a then b from Random(200), then 640 of two columns from Random(320).
Orders ExchangesAt(int32_t start_ticks) {
  VirtualHostPowerOn(nullptr, start_ticks);
  Randomize();
  Orders o;
  for (uint16_t i = 0; i < 200; ++i) o.rows.push_back(i);
  // Rows come before columns because both draw from one sequence: the column exchanges start only
  // after the 800 numbers used for the rows. If a and b are equal, the exchange changes nothing.
  for (int n = 0; n < 400; ++n) {
    uint16_t a = Random(200);
    uint16_t b = Random(200);
    std::swap(o.rows[a], o.rows[b]);
  }
  for (uint16_t i = 0; i < 320; ++i) o.columns.push_back(i);
  for (int n = 0; n < 640; ++n) {
    uint16_t a = Random(320);
    uint16_t b = Random(320);
    std::swap(o.columns[a], o.columns[b]);
  }
  return o;
}

// Takes a copy because it sorts. After sorting, a permutation of 0..n-1 has each value at its own
// index, so a duplicate or a missing value shows at once.
bool IsPermutation(std::vector<uint16_t> v) {
  std::sort(v.begin(), v.end());
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] != i) return false;
  return true;
}

TEST(InitDisplay, OrdersArePermutationsFixedByTheTimeOfDay) {
  const int32_t kTimes[] = {0, 1, 18, 65'000, 1'000'000, 0x1800AF};
  std::vector<Orders> seen;
  for (int32_t t : kTimes) {
    SCOPED_TRACE(t);
    Orders o = InitAt(t);
    EXPECT_TRUE(IsPermutation(o.rows));
    EXPECT_TRUE(IsPermutation(o.columns));
    // Runs from a new power-on, so the result can't depend on what the first call left behind.
    EXPECT_EQ(InitAt(t), o) << "the same time of day gives the same orders";
    EXPECT_EQ(ExchangesAt(t), o);
    // Compares with every earlier time and not just the last, so the orders of any two listed
    // times must differ, rows and columns alike.
    for (const Orders& other : seen) {
      EXPECT_NE(other.rows, o.rows) << "another time of day, another row order";
      EXPECT_NE(other.columns, o.columns) << "another time of day, another column order";
    }
    seen.push_back(o);
  }
}

TEST(InitDisplay, SavesTheStartupPaletteAndSetsTheStatusByte) {
  static int ica_writes;
  static uint8_t ica_first;
  // Reset by hand, because a static keeps its value if the test is repeated in the same process.
  ica_writes = 0;
  static const HostPresenter presenter{nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       [](const uint8_t* area) {
                                         ++ica_writes;
                                         ica_first = area[0];
                                       },
                                       nullptr};
  VirtualHostPowerOn(&presenter, 5000);
  // The colours are loaded before recording starts, so the check for no DAC writes covers only the
  // initialisation.
  PortOut(kDacWriteIndexPort, 0);
  for (int i = 0; i < 768; ++i) PortOut(kDacDataPort, uint8_t((i * 7 + 2) % 64));
  std::vector<uint8_t> dac(DacLevels(), DacLevels() + 768);
  // No DAC level can be 0xEE, so an entry that was not saved would show.
  std::memset(StartupPalette.levels, 0xEE, 768);
  RecordDacWrites();

  InitDisplay();
  EXPECT_EQ(std::memcmp(StartupPalette.levels, dac.data(), 768), 0);
  EXPECT_TRUE(DacWrites().empty());
  EXPECT_EQ(BiosDataRead(kBdaInterApplicationArea), 1);
  // The presenter hears of the status byte exactly once, and the area it is handed already holds
  // the new value.
  EXPECT_EQ(ica_writes, 1);
  EXPECT_EQ(ica_first, 1);
  StopWatching();
}

}  // namespace
