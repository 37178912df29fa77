// The export host: the virtual host's simulated clock with a presenter that turns every retrace
// of the 256-colour screen into an output frame (or, at 60 or 30 frames a second, the retrace
// current at each frame's time) and hands it to a sink. Show time counts from the first
// picture's retrace. The export ends when the screen leaves the 256-colour mode, when the
// program ends, at a set show time, or where the program that drives it says; the output is
// then completed and the end handler decides what to tell and how to exit. Stops are the
// program's to handle (base/stops.h): they end it without coming here.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/export/frame_sink.h"

namespace exporter {

enum class EndReason {
  Cycles,       // the cycles asked for are over
  Until,        // the show time asked for is reached
  ShowStopped,  // the screen went back to text: a key or the stop option ended the show
  ProgramEnd,   // the program ended while in the 256-colour mode or before it
  Failed,       // the output could not be written
};

struct ExportResult {
  EndReason reason = EndReason::Failed;
  int exit_code = 0;     // the program's, for ProgramEnd
  int64_t retraces = 0;  // retraces rendered
  int64_t stored = 0;    // frames in the output
  int64_t show_ns = 0;   // show time rendered (from the start of the output)
  bool written = false;  // the output is complete and in place
  std::string error;     // why it is not, when it is not
};

struct ExportRun {
  FrameRate rate = FrameRate::Native;
  int64_t until_ns = -1;    // show time to stop at; -1: none
  int64_t from_ns = 0;      // show time the output starts at; its frames' times count from there
  bool progress = false;    // progress bar on standard error
  int64_t expected_ns = 0;  // the show time the bar counts towards
  // Called once, when the first picture's retrace is known (at the switch to 256 colours).
  void (*picture_starts)(int64_t machine_ns) = nullptr;
  [[noreturn]] void (*ended)(const ExportResult& result) = nullptr;
};

// Powers the machine on over the simulated clock with the export presenter.
void ExportHostPowerOn(std::unique_ptr<FrameSink> sink, const ExportRun& run, int32_t start_ticks);
bool ExportHostPictureStarted();
// The show time the progress bar counts towards, once the program knows it.
void ExportHostSetExpected(int64_t show_ns);
// Ends the export at the first retrace that shows anything other than what the screen holds now.
void ExportHostEndAtNextChange();
// Ends the export now, before the retrace to come.
[[noreturn]] void ExportHostEnd(EndReason reason);

}  // namespace exporter
