// A show watched on the virtual host: fixture shows written by the show writer, and a recorder
// that notes what a viewer sees at every retrace, the status byte and the mode changes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "platform/machine.h"
#include "platform/real6.h"
#include "platform/vga.h"

namespace show_test {

// Image and palette numbers in a View: slide numbers from 1, or these.
constexpr int kBlack = 0;           // image: every pixel colour 0
constexpr int kStartupPalette = 0;  // palette: the DAC as the machine powered on
constexpr int kOther = -1;          // a frame or palette in between (a wipe, a half-written DAC)

// What the screen showed from the start of one retrace.
struct View {
  int64_t retrace;
  int64_t time_ns;
  uint8_t mode;  // BIOS video mode
  int image;
  int palette;
};

struct StatusWrite {
  int64_t time_ns;
  uint8_t value;
};

struct ModeSet {
  int64_t time_ns;
  uint8_t mode;
};

// Everything observed since the last PrepareShow.
struct Recording {
  std::vector<View> views;
  std::vector<StatusWrite> status;
  std::vector<ModeSet> modes;
  // Called for every view; may push keys as the keyboard would.
  std::function<void(const View&)> on_view;
  // Set when the show ran past the time limit and the recorder pressed keys to end it.
  bool runaway = false;
};
extern Recording g_recording;

// The picture and the colours of fixture slide id (1..8): each one tells itself apart from the
// others and from black.
std::vector<uint8_t> SlidePixels(int id);
void SlidePalette(int id, uint8_t levels[kDacBytes]);

Real6 Seconds(double seconds);
Real6 RawReal6(std::initializer_list<uint8_t> bytes);

struct SlideSetup {
  Real6 duration = Seconds(3.0);
  int16_t in_effect = 0;  // Cut: changes then cost no time but the palette writes
  int16_t out_effect = 0;
  uint8_t direct = 0;
  std::string options = "";
  std::optional<std::array<uint8_t, 6>> options_field = std::nullopt;  // raw bytes instead of options
};
// Slide id with its own picture and palette.
authoring::SlideEntry MakeSlide(int id, const SlideSetup& setup);

// Powers the stand-in PC on with the recorder in a fresh current directory, writes the show there
// as PTEST.exe and runs start-up up to the show: InitConfiguration, InitDisplay and LoadShow.
// The slides are matched by their ids 1..n in order. A presenter other than the recorder may be
// given, for a test of how the machine meets a host of another kind.
void PrepareShow(const std::vector<authoring::SlideEntry>& slides, int32_t start_ticks,
                 const HostPresenter* presenter = nullptr);
// The DAC as the machine powered on, which is also the palette the show finds at start-up.
const uint8_t* PowerOnDac();
// The view presented at retrace k of the current recording.
const View& ViewAt(int64_t retrace);
// Back to the directory the test started in and the program's own name field; the show's
// directory is removed.
void LeaveShowDirectory();

// Consecutive views that look the same, as one stretch.
struct Stretch {
  int64_t first_retrace;
  int64_t last_retrace;
  int64_t time_ns;  // start of the first retrace
  uint8_t mode;
  int image;
  int palette;
};
std::vector<Stretch> Stretches(const std::vector<View>& views);
// The slides seen whole, each in its own colours, in the order they came.
std::vector<int> WholeSlidesSeen(const std::vector<View>& views);
// First view at or after retrace `from` that satisfies pred; -1 when there is none.
int64_t FirstRetraceWhere(int64_t from, const std::function<bool(const View&)>& pred);

// Machine time of the timer tick that comes `ticks` ticks after the tick count read at time t.
int64_t TickTimeAfter(int64_t t, int64_t ticks);

}  // namespace show_test
