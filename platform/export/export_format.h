// What an export writes: the output format chosen by the output's name, the picture size and
// aspect, and the frame timing. These are plain values that the exporter's options fill in and
// every sink reads.
#pragma once
#include <cstdint>
#include <string>

namespace exporter {

// The stills are one picture of the screen at a show time.
// Nut (exact BGR0 pictures) and Y4M (raw YUV frames for any encoder) are for standard output.
enum class Format { PngFrames, Gif, Apng, Mp4, Mkv, Webm, StillPng, StillJpeg, StillWebp, Nut, Y4m };

// Frames at every retrace, or sampled at a fixed rate.
enum class FrameRate { Native, Fps60, Fps30 };

struct SinkSettings {
  Format format = Format::Mp4;
  // The output file, or for PNG frames a pattern with one %d or %0Nd for the retrace number.
  std::string path;
  int width = 320;  // of the encoded picture
  int height = 200;
  bool square_pixels = false;  // false: the sample aspect makes the picture show at 4:3
  FrameRate rate = FrameRate::Native;
  bool lossless = false;
  bool replace = false;  // an output that exists may be replaced (set by OpenSink)
  // Lossy videos: the encoder's quality (x264 0..51, VP9 0..63; -1: Pictavo's own), its speed
  // preset (x264's names; empty: the fastest), and full colour resolution instead of 4:2:0.
  int crf = -1;
  std::string preset;
  bool full_chroma = false;
  // A stream written as it comes to this descriptor (standard output) instead of to path.
  int output_fd = -1;
  // An audio file that becomes the video's sound track, cut at its end or repeated to fill it.
  std::string audio_path;
  bool audio_loop = false;
};

// The format that --format names for standard output: mkv, webm, gif, nut or y4m.
bool FormatForStream(const std::string& name, Format* format, std::string* error);

// The format an output name asks for: a pattern (one %d or %0Nd in the file name), a directory
// (an existing one, or a name ending in /), the extension .mp4 .mkv .webm .gif .apng, or a
// still: .png .jpg .jpeg .webp. A
// directory becomes the pattern DIR/%06d.png. False with a message for anything else.
bool FormatForOutput(const std::string& output, Format* format, std::string* pattern, std::string* error);

bool IsVideo(Format format);  // .mp4 .mkv .webm .apng: a frame at every output frame time
bool IsStill(Format format);
const char* FormatLabel(Format format);

// A pattern's file name for one frame number; the pattern holds exactly one %d or %0Nd.
std::string FrameFileName(const std::string& pattern, int64_t number);

// Machine time of one output frame at 60 or 30 frames a second.
int64_t FixedRateFrameNs(FrameRate rate, int64_t index);

}  // namespace exporter
