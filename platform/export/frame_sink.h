// An export's destination: each output frame goes in with its number and show time, and the
// output is complete only after Finish, which puts it in place under its own name. A sink that
// is destroyed unfinished leaves nothing behind.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/export/export_format.h"
#include "platform/vga.h"

namespace exporter {

struct SinkFrame {
  int64_t number;         // output frame number, from 0
  int64_t retrace;        // the retrace it shows (PNG frames are named by it)
  int64_t time_ns;        // show time of the frame's start, from the first picture
  const uint8_t* pixels;  // kFrameBytes colour numbers
  const uint8_t* dac;     // kDacBytes six-bit levels
  bool repeat;            // the same pixels and levels as the frame before
};

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual bool Write(const SinkFrame& frame, std::string* error) = 0;
  // Completes the output; end_ns is the show time at which the last frame stops being shown.
  virtual bool Finish(int64_t end_ns, std::string* error) = 0;
  // Frames in the output (a GIF or APNG keeps only the frames that change the picture).
  virtual int64_t FramesStored() const = 0;
  // Frames taken in that are encoded and on their way to the file, for the progress bar; -1
  // when every frame taken in is.
  virtual int64_t FramesDone() const { return -1; }
};

// Opens the sink for settings.format; it writes into a temporary name until Finish. A single
// output file is checked by the caller (CheckOutputFree) before any work starts; PNG frames,
// whose names are known only as the show plays, are checked here: with replace false, a
// directory that holds frames of the pattern is refused.
std::unique_ptr<FrameSink> OpenSink(const SinkSettings& settings, bool replace, std::string* error);

// A sink that keeps nothing: a run through the show to learn how long it lasts.
std::unique_ptr<FrameSink> OpenNullSink();

std::unique_ptr<FrameSink> OpenVideoSink(const SinkSettings& settings, std::string* error);
std::unique_ptr<FrameSink> OpenGifSink(const SinkSettings& settings, std::string* error);
std::unique_ptr<FrameSink> OpenStillSink(const SinkSettings& settings, std::string* error);
std::unique_ptr<FrameSink> OpenPngFramesSink(const SinkSettings& settings, bool replace, std::string* error);

}  // namespace exporter
