// The choice of sink by format, and the sink that keeps nothing.
#include "platform/export/frame_sink.h"

namespace exporter {

namespace {

class NullSink : public FrameSink {
 public:
  bool Write(const SinkFrame&, std::string*) override {
    // Repeated frames are counted as well, so the total is the number of Write calls.
    ++frames_;
    return true;
  }
  bool Finish(int64_t, std::string*) override { return true; }
  int64_t FramesStored() const override { return frames_; }

 private:
  int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> OpenNullSink() { return std::make_unique<NullSink>(); }

std::unique_ptr<FrameSink> OpenSink(const SinkSettings& settings, bool replace, std::string* error) {
  SinkSettings s = settings;
  // The argument overrides the setting of the same name, so sinks that are given only the settings
  // see the caller's choice too.
  s.replace = replace;
  if (s.format == Format::PngFrames) return OpenPngFramesSink(s, replace, error);
  if (s.format == Format::Gif) return OpenGifSink(s, error);
  if (IsStill(s.format)) return OpenStillSink(s, error);
  // Whatever format the tests above have not claimed goes to the video sink.
  return OpenVideoSink(s, error);
}

}  // namespace exporter
