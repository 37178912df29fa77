// The recorder behind the presentation tests and the fixture shows it watches.
#include "tests/presentation/show_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "display/transitions.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "player/show_file.h"
#include "tests/support/player_machine.h"

namespace show_test {

// PrepareShow replaces this whole object, so a test must set on_view after that call or its
// callback is lost.
Recording g_recording;

namespace {

constexpr int kMaxFixtureSlides = 8;

// The two vectors run in parallel: index 0 of each belongs to slide 1. They stay as PrepareShow
// filled them, and the machine is optional so that it can be torn down between shows.
struct Watch {
  std::vector<std::vector<uint8_t>> pixels;  // index id - 1
  std::vector<std::array<uint8_t, kDacBytes>> palettes;
  std::array<uint8_t, kDacBytes> startup{};
  std::optional<test_support::PlayerMachine> machine;
};
Watch g_watch;

// Black is tested first and the scan stops at the first non-zero byte. A slide counts only if the
// whole frame matches, so one differing pixel in a wipe gives kOther.
int ImageOf(const uint8_t* frame) {
  bool black = true;
  for (int i = 0; i < kFrameBytes && black; ++i) black = frame[i] == 0;
  if (black) return kBlack;
  for (size_t k = 0; k < g_watch.pixels.size(); ++k)
    if (std::memcmp(frame, g_watch.pixels[k].data(), kFrameBytes) == 0) return int(k + 1);
  return kOther;
}

int PaletteOf(const uint8_t* dac) {
  for (size_t k = 0; k < g_watch.palettes.size(); ++k)
    if (std::memcmp(dac, g_watch.palettes[k].data(), kDacBytes) == 0) return int(k + 1);
  if (std::memcmp(dac, g_watch.startup.data(), kDacBytes) == 0) return kStartupPalette;
  return kOther;
}

// A show that never stops would keep a test busy for ever; no fixture show runs this long.
constexpr int64_t kRunawayNs = 120 * kNsPerSecond;

// Past the limit frames are no longer recorded and on_view is not called; instead each one pushes
// another Escape. Otherwise the view is stored before the callback runs, so the callback already
// finds it in g_recording.views.
void OnPresent(const PresentedFrame& f) {
  if (f.time_ns > kRunawayNs) {
    g_recording.runaway = true;
    KeyBufferPush(kKeyWordEscape);
    return;
  }
  View v{f.retrace, f.time_ns, f.bios_mode, f.bios_mode == kBiosMode256Colour ? ImageOf(f.frame) : kOther,
         PaletteOf(f.dac)};
  g_recording.views.push_back(v);
  if (g_recording.on_view) g_recording.on_view(v);
}

void OnModeSet(uint8_t mode) { g_recording.modes.push_back({MachineNow(), mode}); }

void OnIcaWritten(const uint8_t* area) { g_recording.status.push_back({MachineNow(), area[0]}); }

const HostPresenter kRecorder{OnModeSet, OnPresent, nullptr, nullptr, OnIcaWritten, nullptr};

}  // namespace

// The colour moves on every 7 pixels. Pixel 0 is colour 38 on slide 1, 75 on slide 2 and, wrapping
// at 250, 47 on slide 8.
std::vector<uint8_t> SlidePixels(int id) {
  std::vector<uint8_t> pixels(kFrameBytes);
  // Bands of colours 1..250 that start at another colour for every slide; never colour 0.
  for (int p = 0; p < kFrameBytes; ++p) pixels[size_t(p)] = uint8_t(1 + (p / 7 + id * 37) % 250);
  return pixels;
}

// The modulo keeps each level in the DAC's range 0..63. The third component is the same for all
// colours of a slide, 8 for slide 1 and 15 for slide 2, which alone keeps the palettes apart.
void SlidePalette(int id, uint8_t levels[kDacBytes]) {
  for (int c = 0; c < 256; ++c) {
    levels[3 * c] = uint8_t((c + id * 5) % 64);
    levels[3 * c + 1] = uint8_t((c * 2 + id * 11) % 64);
    levels[3 * c + 2] = uint8_t((id * 7 + 1) % 64);
  }
}

Real6 Seconds(double seconds) {
  Real6 r{};
  EXPECT_TRUE(Real6FromDouble(seconds, &r));
  return r;
}

// Takes at most six bytes; with fewer, the rest stay zero.
Real6 RawReal6(std::initializer_list<uint8_t> bytes) {
  Real6 r{};
  std::copy(bytes.begin(), bytes.end(), r.bytes);
  return r;
}

authoring::SlideEntry MakeSlide(int id, const SlideSetup& setup) {
  authoring::SlideEntry slide;
  slide.name = "S" + std::to_string(id);
  slide.description = "fixture slide " + std::to_string(id);
  slide.options = setup.options;
  slide.options_field = setup.options_field;
  SlidePalette(id, slide.palette);
  slide.in_effect = setup.in_effect;
  slide.out_effect = setup.out_effect;
  slide.direct_flag = setup.direct;
  slide.duration = setup.duration;
  slide.block = authoring::EncodeSmallestBlock(SlidePixels(id));
  return slide;
}

// The slide at index k must have been made with id k + 1, because the expected pictures are
// rebuilt from the position. A failed ASSERT only returns from this function, and the calling test
// runs on.
void PrepareShow(const std::vector<authoring::SlideEntry>& slides, int32_t start_ticks,
                 const HostPresenter* presenter) {
  ASSERT_LE(slides.size(), size_t(kMaxFixtureSlides));
  g_recording = Recording{};
  g_watch.pixels.clear();
  g_watch.palettes.clear();
  for (size_t k = 0; k < slides.size(); ++k) {
    g_watch.pixels.push_back(SlidePixels(int(k + 1)));
    std::array<uint8_t, kDacBytes> pal;
    SlidePalette(int(k + 1), pal.data());
    g_watch.palettes.push_back(pal);
  }

  g_watch.machine.reset();
  g_watch.machine.emplace(presenter ? presenter : &kRecorder, start_ticks, test_support::NameField("PTEST").bytes);
  // Copied after power-on but before start-up runs, so later palette writes cannot change the
  // reference.
  std::memcpy(g_watch.startup.data(), DacLevels(), kDacBytes);
  ASSERT_TRUE(test_support::WritePlainFile("PTEST.exe", authoring::BuildShowFile(slides)));

  InitConfiguration();
  InitDisplay();
  LoadShow();
  ASSERT_EQ(SlideCount, int16_t(slides.size()));
}

const uint8_t* PowerOnDac() { return g_watch.startup.data(); }

// Works by index, which holds while one view is recorded per retrace from 0; the check on
// v.retrace turns any mismatch into kNone. The reference is good only until another view is
// recorded.
const View& ViewAt(int64_t retrace) {
  static const View kNone{-1, -1, 0, kOther, kOther};
  if (retrace < 0 || retrace >= int64_t(g_recording.views.size())) return kNone;
  const View& v = g_recording.views[size_t(retrace)];
  return v.retrace == retrace ? v : kNone;
}

void LeaveShowDirectory() { g_watch.machine.reset(); }

std::vector<Stretch> Stretches(const std::vector<View>& views) {
  std::vector<Stretch> out;
  for (const View& v : views) {
    if (!out.empty() && out.back().mode == v.mode && out.back().image == v.image && out.back().palette == v.palette) {
      out.back().last_retrace = v.retrace;
      continue;
    }
    out.push_back({v.retrace, v.retrace, v.time_ns, v.mode, v.image, v.palette});
  }
  return out;
}

// Without the test for image > 0, black under the start-up palette (0 and 0) would pass as a
// slide. A slide that is interrupted and comes back is listed twice.
std::vector<int> WholeSlidesSeen(const std::vector<View>& views) {
  std::vector<int> seen;
  for (const Stretch& s : Stretches(views))
    if (s.mode == kBiosMode256Colour && s.image > 0 && s.image == s.palette) seen.push_back(s.image);
  return seen;
}

int64_t FirstRetraceWhere(int64_t from, const std::function<bool(const View&)>& pred) {
  for (const View& v : g_recording.views)
    if (v.retrace >= from && pred(v)) return v.retrace;
  return -1;
}

// Counts from the last tick at or before t, not from t itself: between ticks 3 and 4, ticks = 1
// gives the time of tick 4.
int64_t TickTimeAfter(int64_t t, int64_t ticks) { return TickTimeNs(TicksElapsedAt(t) + ticks); }

}  // namespace show_test
