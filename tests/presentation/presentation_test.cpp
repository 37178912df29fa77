// The presentation loop watched end to end on the virtual host: which slide the viewer sees in
// which colours at which retrace, the status byte another program would read, the stop by key
// or by the X option, and what is left behind when the show returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/bios_data_access.h"
#include "platform/keyboard.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/vga.h"
#include "player/presentation.h"
#include "tests/presentation/show_fixture.h"

namespace {

using namespace show_test;

constexpr int64_t kMs = 1'000'000;
constexpr uint16_t kKeyA = 0x1E61;
constexpr uint16_t kKeyB = 0x3062;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyGreyUp = 0x48E0;

class Presentation : public ::testing::Test {
 protected:
  void TearDown() override { LeaveShowDirectory(); }
};

std::vector<authoring::SlideEntry> Show(const std::vector<SlideSetup>& setups) {
  std::vector<authoring::SlideEntry> slides;
  for (size_t k = 0; k < setups.size(); ++k) slides.push_back(MakeSlide(int(k + 1), setups[k]));
  return slides;
}

// The status writes of the passes: the first write of all is the one at start-up.
std::vector<StatusWrite> PassWrites() {
  const auto& s = g_recording.status;
  return s.empty() ? s : std::vector<StatusWrite>(s.begin() + 1, s.end());
}

std::vector<int> StatusValues() {
  std::vector<int> v;
  for (const StatusWrite& w : g_recording.status) v.push_back(w.value);
  return v;
}

// Presses key once, `delay` after the status write of pass `pass` (1-based).
void PressKeyInPass(size_t pass, int64_t delay, uint16_t key, int64_t* pressed_at) {
  *pressed_at = -1;
  g_recording.on_view = [=](const View& v) {
    if (*pressed_at >= 0 || g_recording.status.size() < pass + 1) return;
    if (v.time_ns < g_recording.status[pass].time_ns + delay) return;
    KeyBufferPush(key);
    *pressed_at = MachineNow();
  };
}

int64_t TextModeTime() {
  for (const ModeSet& m : g_recording.modes)
    if (m.mode == kBiosModeText80x25) return m.time_ns;
  return -1;
}

// What RunPresentation leaves behind: text mode with the start-up palette and an empty keyboard.
void ExpectReturnedToText() {
  EXPECT_FALSE(g_recording.runaway) << "the show did not stop";
  EXPECT_EQ(ScreenMode, kSelectorText);
  EXPECT_EQ(BiosVideoMode(), kBiosModeText80x25);
  EXPECT_EQ(std::memcmp(DacLevels(), PowerOnDac(), 768), 0);
  ASSERT_FALSE(g_recording.modes.empty());
  EXPECT_EQ(g_recording.modes.front().mode, kBiosMode256Colour);
  EXPECT_EQ(g_recording.modes.back().mode, kBiosModeText80x25);
  EXPECT_FALSE(KeyPressed()) << "a key was left waiting";
}

// Every view from retrace `from` up to the switch to text mode shows slide `id` whole.
void ExpectSlideStaysUntilTextMode(int64_t from, int id) {
  int64_t text_at = TextModeTime();
  ASSERT_GE(text_at, 0);
  for (const View& v : g_recording.views) {
    if (v.retrace < from || v.time_ns >= text_at) continue;
    ASSERT_EQ(v.image, id) << "retrace " << v.retrace;
    ASSERT_EQ(v.palette, id) << "retrace " << v.retrace;
  }
}

// ---------------------------------------------------------------------------------------------
// Changes through black with Cut effects: each slide shows whole from the retrace after its
// time starts until its time has run out, then black under its own palette, then the next slide.

struct CycleCase {
  const char* name;
  std::vector<SlideSetup> slides;
  std::vector<int> ticks_per_slide;  // the slide's Duration in ticks of 1/18.2 s, rounded up
  int32_t start_ticks;
  size_t passes;  // the key comes in the last of these passes
  std::vector<int> order;
  std::vector<int> status;  // start-up, then one per pass
  bool crosses_8000h;
  bool crosses_midnight;
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class CycleTest : public Presentation, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(CycleTest, ShowsEachSlideForItsTimeInOrderAndWraps) {
  const CycleCase& c = GetParam();
  PrepareShow(Show(c.slides), c.start_ticks);
  int64_t key_at;
  PressKeyInPass(c.passes, 1000 * kMs, kKeyA, &key_at);
  RunPresentation();
  ExpectReturnedToText();

  EXPECT_EQ(WholeSlidesSeen(g_recording.views), c.order);
  EXPECT_EQ(StatusValues(), c.status);
  std::vector<StatusWrite> passes = PassWrites();
  ASSERT_EQ(passes.size(), c.passes);
  EXPECT_LE(g_recording.status[0].time_ns, g_recording.modes.front().time_ns)
      << "the status byte is 1 before the show begins";

  bool saw_8000h = false, saw_midnight = false;
  for (size_t k = 0; k < passes.size(); ++k) {
    const int slide = c.order[k];
    const int64_t w = passes[k].time_ns;
    const int64_t shown = RetraceIndexAt(w) + 1;
    EXPECT_EQ(ViewAt(shown).image, slide) << "pass " << k + 1;
    EXPECT_EQ(ViewAt(shown).palette, slide) << "pass " << k + 1;
    EXPECT_NE(ViewAt(shown - 1).image, slide) << "pass " << k + 1 << " came early";
    if (k + 1 == passes.size()) break;

    const int32_t count = MachineTickCountAt(w);
    const int64_t to_midnight = kTicksPerDay - count;
    int64_t ticks = c.ticks_per_slide[size_t(slide - 1)];
    if (to_midnight < ticks) {
      ticks = to_midnight;
      saw_midnight = true;
    }
    if (count < 0x8000 && count + ticks >= 0x8000) saw_8000h = true;
    const int64_t end = TickTimeAfter(w, ticks);
    const int64_t black = RetraceIndexAt(end) + 1;
    EXPECT_EQ(ViewAt(black - 1).image, slide) << "pass " << k + 1 << " ended early";
    EXPECT_EQ(ViewAt(black).image, kBlack) << "pass " << k + 1 << " did not end at its tick";
    EXPECT_EQ(ViewAt(black).palette, slide) << "the black frame comes under the old palette";
    EXPECT_EQ(ViewAt(black + 2).image, c.order[k + 1]);
    EXPECT_EQ(RetraceIndexAt(passes[k + 1].time_ns), black + 1)
        << "the next slide's time starts when it is on the screen";
  }
  EXPECT_EQ(saw_8000h, c.crosses_8000h);
  EXPECT_EQ(saw_midnight, c.crosses_midnight);

  ASSERT_GE(key_at, 0);
  EXPECT_GE(TextModeTime(), key_at + 500 * kMs);
  EXPECT_LT(TextModeTime(), key_at + 501 * kMs);
  ExpectSlideStaysUntilTextMode(RetraceIndexAt(passes.back().time_ns) + 1, c.order.back());
}

const SlideSetup kThree{.duration = Seconds(3.0)};
const SlideSetup kThreeF{.duration = Seconds(3.0), .options = "F"};

INSTANTIATE_TEST_SUITE_P(Cycle, CycleTest,
                         ::testing::Values(CycleCase{"ThreeSlides",
                                                     {kThree, kThreeF, kThree},
                                                     {55, 55, 55},
                                                     0,
                                                     6,
                                                     {1, 2, 3, 1, 2, 3},
                                                     {1, 0, 1, 0, 0, 1, 0},
                                                     false,
                                                     false},
                                           CycleCase{"ThreeSlidesAcross8000h",
                                                     {kThree, kThreeF, kThree},
                                                     {55, 55, 55},
                                                     0x7FFF - 120,
                                                     6,
                                                     {1, 2, 3, 1, 2, 3},
                                                     {1, 0, 1, 0, 0, 1, 0},
                                                     true,
                                                     false},
                                           CycleCase{"ThreeSlidesAcrossMidnight",
                                                     {kThree, kThreeF, kThree},
                                                     {55, 55, 55},
                                                     kTicksPerDay - 140,
                                                     6,
                                                     {1, 2, 3, 1, 2, 3},
                                                     {1, 0, 1, 0, 0, 1, 0},
                                                     false,
                                                     true},
                                           CycleCase{"OneSlideChangesIntoItself",
                                                     {SlideSetup{.duration = Seconds(1.0), .options = "F"}},
                                                     {19},
                                                     5000,
                                                     4,
                                                     {1, 1, 1, 1},
                                                     {1, 1, 1, 1, 1},
                                                     false,
                                                     false}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// A Duration that is zero or negative ends the wait at its first check, after one key test,
// without waiting for a tick.

struct DurationCase {
  const char* name;
  Real6 duration;
  bool immediate;
};

void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class DurationTest : public Presentation, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(DurationTest, EndsTheWaitAtTheFirstCheckWhenNotPositive) {
  const DurationCase& c = GetParam();
  PrepareShow(Show({kThree, SlideSetup{.duration = c.duration}, kThree}), 0);
  int64_t key_at;
  PressKeyInPass(3, 500 * kMs, kKeyA, &key_at);
  RunPresentation();
  ExpectReturnedToText();

  std::vector<StatusWrite> passes = PassWrites();
  ASSERT_EQ(passes.size(), 3u);
  const int64_t w = passes[1].time_ns;
  const int64_t next_tick = TickTimeAfter(w, 1);
  const int64_t next_retrace = NextRetraceStartAfter(w);
  ASSERT_LT(next_retrace, next_tick) << "fixture: the key test must be woken by a retrace first";
  // The key test that finds nothing idles to the next retrace; a wait for time needs a tick.
  const int64_t end = c.immediate ? next_retrace : next_tick;
  const int64_t black = RetraceIndexAt(end) + 1;
  EXPECT_EQ(ViewAt(black - 1).image, 2);
  EXPECT_EQ(ViewAt(black).image, kBlack);
  EXPECT_EQ(ViewAt(black).palette, 2);
  EXPECT_EQ(WholeSlidesSeen(g_recording.views), (std::vector<int>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(
    Duration, DurationTest,
    ::testing::Values(DurationCase{"Zero", RawReal6({0, 0, 0, 0, 0, 0}), true},
                      DurationCase{"MinusTwo", RawReal6({0x82, 0, 0, 0, 0, 0x80}), true},
                      DurationCase{"ExponentZeroWithOtherBytesSet", RawReal6({0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), true},
                      DurationCase{"ExponentZeroNegative", RawReal6({0, 0, 0, 0, 0, 0xC0}), true},
                      DurationCase{"SmallestPositiveWaitsForATick", RawReal6({1, 0, 0, 0, 0, 0}), false},
                      DurationCase{"HundredthWaitsForATick", Seconds(0.01), false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// The option letters: F sets the status byte for the slide's time, X ends the show after the
// slide's full time without its out-transition; only upper case counts.

using OptionsBytes = std::array<uint8_t, 6>;

// A length byte and the five character bytes, whatever the length says.
OptionsBytes Raw(uint8_t length, const std::string& chars) {
  OptionsBytes field{length};
  std::copy(chars.begin(), chars.begin() + long(std::min<size_t>(chars.size(), 5)), field.begin() + 1);
  return field;
}

// The field as a show stores it: the length byte, the text, zeros behind it.
OptionsBytes Text(const std::string& text) { return Raw(uint8_t(text.size()), text); }

struct OptionCase {
  const char* name;
  std::vector<OptionsBytes> options;
  std::vector<int> order;
  std::vector<int> status;
  bool stops_by_itself;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionTest : public Presentation, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, SetsTheStatusByteAndStopsOnX) {
  const OptionCase& c = GetParam();
  std::vector<SlideSetup> setups;
  for (const OptionsBytes& o : c.options) setups.push_back(SlideSetup{.duration = Seconds(1.0), .options_field = o});
  std::vector<authoring::SlideEntry> slides = Show(setups);
  // Names are never read, so both letters in them count for nothing.
  for (authoring::SlideEntry& s : slides) s.name = "FX" + s.name;
  PrepareShow(slides, 100);
  int64_t key_at = -1;
  if (!c.stops_by_itself) PressKeyInPass(c.order.size(), 300 * kMs, kKeyA, &key_at);
  RunPresentation();
  ExpectReturnedToText();

  EXPECT_EQ(WholeSlidesSeen(g_recording.views), c.order);
  EXPECT_EQ(StatusValues(), c.status);
  EXPECT_EQ(BiosDataRead(kBdaInterApplicationArea), c.status.back()) << "the byte stays as last written";
  const int64_t last = PassWrites().back().time_ns;
  if (c.stops_by_itself) {
    // The slide gets its whole second (19 ticks), then the pause, and no out-transition.
    EXPECT_GE(TextModeTime(), TickTimeAfter(last, 19) + 500 * kMs);
    EXPECT_LT(TextModeTime(), TickTimeAfter(last, 19) + 501 * kMs);
  } else {
    EXPECT_GE(TextModeTime(), key_at + 500 * kMs);
    EXPECT_LT(TextModeTime(), key_at + 501 * kMs);
  }
  ExpectSlideStaysUntilTextMode(RetraceIndexAt(last) + 1, c.order.back());
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionTest,
    ::testing::Values(
        OptionCase{"FAndXTogether", {Text(""), Text("aXbF"), Text("")}, {1, 2}, {1, 0, 1}, true},
        OptionCase{"XOnTheLastSlide", {Text("F"), Text(""), Text("X")}, {1, 2, 3}, {1, 1, 0, 0}, true},
        OptionCase{"XOnTheOnlySlide", {Text("X")}, {1}, {1, 0}, true},
        OptionCase{"LowerCaseHasNoEffect", {Text("fx"), Text("xf"), Text("F f")}, {1, 2, 3, 1}, {1, 0, 0, 1, 0}, false},
        OptionCase{"LettersBehindTheTextHaveNoEffect",
                   {Raw(1, "aFXFX"), Raw(0, "XF"), Raw(4, "abcdF")},
                   {1, 2, 3, 1},
                   {1, 0, 0, 0, 0},
                   false},
        // Slide 2's record, whose name holds both letters, lies behind slide 1's.
        OptionCase{"LengthBeyondTheCapacityStopsAtTheField",
                   {Raw(255, "abcde"), Text(""), Text("")},
                   {1, 2, 3, 1},
                   {1, 0, 0, 0, 0},
                   false}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// How one slide gives way to the next: directly by its OutEffect in its own palette, or through
// black, where an unknown InEffect leaves the black frame under the next slide's palette.

struct ChangeCase {
  const char* name;
  std::vector<SlideSetup> slides;
  // What the viewer sees from slide 1 whole up to slide 3 whole: (image, palette) stretches.
  std::vector<std::pair<int, int>> stretches;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeTest : public Presentation, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, ShowsTheChangeTheRecordsAskFor) {
  const ChangeCase& c = GetParam();
  PrepareShow(Show(c.slides), 0);
  int64_t key_at;
  PressKeyInPass(3, 200 * kMs, kKeyA, &key_at);
  RunPresentation();
  ExpectReturnedToText();

  std::vector<std::pair<int, int>> seen;
  bool started = false;
  for (const Stretch& s : Stretches(g_recording.views)) {
    if (s.mode != kBiosMode256Colour) continue;
    if (s.image == 1 && s.palette == 1) started = true;
    if (!started) continue;
    seen.push_back({s.image, s.palette});
    if (s.image == 3 && s.palette == 3) break;
  }
  EXPECT_EQ(seen, c.stretches);

  // The change begins when slide 1's second (19 ticks) is over, whatever it looks like.
  std::vector<StatusWrite> passes = PassWrites();
  ASSERT_GE(passes.size(), 2u);
  const int64_t end = TickTimeAfter(passes[0].time_ns, 19);
  const View& last_of_time = ViewAt(RetraceIndexAt(end));
  EXPECT_EQ(last_of_time.image, 1) << "slide 1 still whole at the last retrace of its time";
  EXPECT_EQ(last_of_time.palette, 1);
  EXPECT_GT(passes[1].time_ns, end);
}

const SlideSetup kOne{.duration = Seconds(1.0)};
SlideSetup Direct(int16_t out) { return SlideSetup{.duration = Seconds(1.0), .out_effect = out, .direct = 1}; }
SlideSetup ComingIn(int16_t in) { return SlideSetup{.duration = Seconds(1.0), .in_effect = in}; }

INSTANTIATE_TEST_SUITE_P(
    Change, ChangeTest,
    ::testing::Values(ChangeCase{"ThroughBlack",
                                 {kOne, kOne, kOne},
                                 {{1, 1}, {0, 1}, {0, kOther}, {2, 2}, {0, 2}, {0, kOther}, {3, 3}}},
                      // Slide 2's own InEffect (99 draws nothing) and palette are not used by a direct change.
                      ChangeCase{"DirectKeepsTheOldPalette",
                                 {Direct(Effect::Cut), ComingIn(99), kOne},
                                 {{1, 1}, {2, 1}, {0, 1}, {0, kOther}, {3, 3}}},
                      ChangeCase{"DirectByAWipe",
                                 {Direct(Effect::WipeFromLeft), ComingIn(99), kOne},
                                 {{1, 1}, {kOther, 1}, {2, 1}, {0, 1}, {0, kOther}, {3, 3}}},
                      ChangeCase{"DirectByAnUnknownEffectKeepsThePicture",
                                 {Direct(12), kOne, kOne},
                                 {{1, 1}, {0, 1}, {0, kOther}, {3, 3}}},
                      ChangeCase{"UnknownInEffect12LeavesBlack",
                                 {kOne, ComingIn(12), kOne},
                                 {{1, 1}, {0, 1}, {0, kOther}, {0, 2}, {0, kOther}, {3, 3}}},
                      ChangeCase{"UnknownInEffectMinusOneLeavesBlack",
                                 {kOne, ComingIn(-1), kOne},
                                 {{1, 1}, {0, 1}, {0, kOther}, {0, 2}, {0, kOther}, {3, 3}}},
                      ChangeCase{"UnknownInEffect32767LeavesBlack",
                                 {kOne, ComingIn(32767), kOne},
                                 {{1, 1}, {0, 1}, {0, kOther}, {0, 2}, {0, kOther}, {3, 3}}}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// The stop by key: the picture stays for half a second, then text mode, and every key waiting
// by then is gone, extended keys with both their halves.

struct StopCase {
  const char* name;
  std::vector<std::pair<int64_t, uint16_t>> keys;  // machine time, key word; the first stops
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopTest : public Presentation, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, PausesThenTextModeWithNoKeyLeft) {
  const StopCase& c = GetParam();
  PrepareShow(Show({kThree, kThreeF, kThree}), 0);
  for (const auto& [at, key] : c.keys) MachineScheduleKey(at, key);
  RunPresentation();
  ExpectReturnedToText();

  const int64_t key_at = c.keys.front().first;
  std::vector<StatusWrite> passes = PassWrites();
  ASSERT_EQ(passes.size(), 2u);
  ASSERT_LT(passes[1].time_ns, key_at) << "fixture: the key falls in slide 2's wait";
  EXPECT_EQ(WholeSlidesSeen(g_recording.views), (std::vector<int>{1, 2}));
  EXPECT_GE(TextModeTime(), key_at + 500 * kMs);
  EXPECT_LT(TextModeTime(), key_at + 501 * kMs);
  ExpectSlideStaysUntilTextMode(RetraceIndexAt(passes[1].time_ns) + 1, 2);
  EXPECT_EQ(BiosDataRead(kBdaInterApplicationArea), 1) << "the stop leaves the status byte alone";
  EXPECT_FALSE(MachineHasScheduledInput());
}

constexpr int64_t kInSlide2 = 4000 * kMs;

INSTANTIATE_TEST_SUITE_P(Stop, StopTest,
                         ::testing::Values(StopCase{"OrdinaryKey", {{kInSlide2, kKeyA}}},
                                           StopCase{"Escape", {{kInSlide2, kKeyWordEscape}}},
                                           StopCase{"ExtendedKey", {{kInSlide2, kKeyF1}}},
                                           StopCase{"GreyExtendedKey", {{kInSlide2, kKeyGreyUp}}},
                                           StopCase{"KeysDuringThePause",
                                                    {{kInSlide2, kKeyA},
                                                     {kInSlide2 + 100 * kMs, kKeyF1},
                                                     {kInSlide2 + 250 * kMs, kKeyB},
                                                     {kInSlide2 + 499 * kMs, kKeyGreyUp}}},
                                           StopCase{"ManyKeysAtOnce",
                                                    {{kInSlide2, kKeyF1},
                                                     {kInSlide2, kKeyA},
                                                     {kInSlide2, kKeyF1},
                                                     {kInSlide2, kKeyB},
                                                     {kInSlide2, kKeyGreyUp}}}),
                         [](const auto& test) { return std::string(test.param.name); });

// A key pressed while slide 2 wipes in does not cut the wipe short; it is seen at the first
// wait check of slide 2's pass, after slide 3 has been loaded.
// Over a host that shows only changes and wakes the machine for input, as the window does, a
// held slide is slept through to its end instead of being looked at every tick.
int g_host_looks = 0;

TEST_F(Presentation, AHeldSlideIsSleptThroughOverAHostThatWakesForInput) {
  static const HostPresenter window_like{
      nullptr, [](const PresentedFrame&) {}, [] { ++g_host_looks; }, [](int64_t) { return false; }, nullptr,
      nullptr, true};
  const SlideSetup twenty{.duration = Seconds(20.0)};
  PrepareShow(Show({twenty, twenty}), 0, &window_like);
  MachineScheduleKey(30'000 * kMs, kKeyA);
  g_host_looks = 0;
  RunPresentation();
  EXPECT_EQ(BiosVideoMode(), kBiosModeText80x25);
  EXPECT_GE(MachineNow(), 30'000 * kMs) << "the show stopped before the key";
  // 30 s of slides are 546 ticks; each look at the host is one of the machine's wake-ups.
  EXPECT_LT(g_host_looks, 60) << "the machine woke " << g_host_looks << " times in 30 s of held slides";
}

TEST_F(Presentation, KeyDuringAnInTransitionStopsAfterItAndTheNextLoad) {
  PrepareShow(
      Show({kOne, SlideSetup{.duration = Seconds(3.0), .in_effect = Effect::WipeFromRight, .options = "F"}, kOne}), 0);
  int64_t wipe_seen = -1, key_at = -1;
  g_recording.on_view = [&](const View& v) {
    if (v.image != kOther || v.palette != 2 || key_at >= 0) return;
    if (wipe_seen < 0) wipe_seen = v.time_ns;
    if (v.time_ns < wipe_seen + 400 * kMs) return;
    KeyBufferPush(kKeyA);
    key_at = MachineNow();
  };
  RunPresentation();
  ExpectReturnedToText();

  ASSERT_GE(key_at, 0) << "the wipe was never seen";
  std::vector<StatusWrite> passes = PassWrites();
  ASSERT_EQ(passes.size(), 2u);
  const int64_t w = passes[1].time_ns;
  // The wipe pauses 320 times 5000 loop iterations.
  EXPECT_GE(w - wipe_seen, 320 * 5000 * kSpinIterationNs - 15 * kMs);
  EXPECT_GT(w, key_at);
  EXPECT_EQ(ViewAt(RetraceIndexAt(w) + 1).image, 2) << "the wipe was completed";
  EXPECT_EQ(WholeSlidesSeen(g_recording.views), (std::vector<int>{1, 2}));
  EXPECT_GE(TextModeTime(), w + 500 * kMs);
  EXPECT_LT(TextModeTime(), w + 501 * kMs);
  ExpectSlideStaysUntilTextMode(RetraceIndexAt(w) + 1, 2);
  EXPECT_EQ(StatusValues(), (std::vector<int>{1, 0, 1}));
}

}  // namespace
