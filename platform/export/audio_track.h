// The sound track of an exported video, from any audio file FFmpeg reads: decoded, resampled
// to 48 kHz stereo and encoded (AAC for MP4, Opus for Matroska and WebM) while the video's
// packets are written, a little more than a second behind them, so that the last second can
// still fade out once the show's end is known. The music is cut at that end, or, when it is
// shorter and is to loop, starts again from its beginning.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/export/export_format.h"

struct AVFormatContext;

namespace exporter {

class AudioTrack {
 public:
  ~AudioTrack();
  // Opens the file and its decoder; null with the line to tell when it cannot be read or holds
  // no audio stream.
  static std::unique_ptr<AudioTrack> Open(const std::string& path, bool loop, std::string* error);
  // Adds the encoded stream to output, whose header is not written yet.
  bool AddStream(AVFormatContext* output, Format format, std::string* error);
  // Writes the sound that lies far enough before show time ns of the output (up to where its
  // video is written) that no fade can reach it.
  bool WriteUntil(int64_t ns, std::string* error);
  // Writes the rest up to end_ns, the end of the output, fading out over its last second.
  bool Finish(int64_t end_ns, std::string* error);

  struct State;

 private:
  explicit AudioTrack(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace exporter
