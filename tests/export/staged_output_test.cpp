// A stop removes an output's temporary name while the encoding thread may still be writing; the
// sink must write through what it already holds, so the name is not made again behind the
// stop's back. Each kind of single-file output is fed a few frames, its temporary name is
// removed as a stop removes it, and finishing must fail and leave the folder empty.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/export/frame_sink.h"
#include "platform/vga.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace export_test;
using exporter::Format;
namespace fs = std::filesystem;

struct Case {
  const char* name;
  Format format;
  const char* file;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

class StagedOutput : public ::testing::TestWithParam<Case> {};

TEST_P(StagedOutput, ANameRemovedByAStopIsNotMadeAgain) {
  const Case& c = GetParam();
  TempDir dir;
  exporter::SinkSettings settings;
  settings.format = c.format;
  settings.path = dir.Path(c.file);
  std::string error;
  auto sink = exporter::OpenSink(settings, false, &error);
  ASSERT_TRUE(sink) << error;

  std::vector<uint8_t> dac(kDacBytes);
  SlidePalette(1, dac.data());
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> pixels = SlidePixels(1 + i);
    exporter::SinkFrame frame{i, i, int64_t(i) * 14'268'000, pixels.data(), dac.data(), false};
    ASSERT_TRUE(sink->Write(frame, &error)) << error;
  }
  std::vector<std::string> staged = Listing(dir.path);
  ASSERT_EQ(staged.size(), 1u) << "one temporary file while the output is written";
  ASSERT_EQ(::unlink(dir.Path(staged[0]).c_str()), 0);

  EXPECT_FALSE(sink->Finish(3 * 14'268'000, &error)) << "an output whose name was removed is reported done";
  sink.reset();
  EXPECT_EQ(Listing(dir.path), std::vector<std::string>{}) << "the removed name is made again";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StagedOutput,
                         ::testing::Values(Case{"Mp4", Format::Mp4, "out.mp4"}, Case{"Webm", Format::Webm, "out.webm"},
                                           Case{"Mkv", Format::Mkv, "out.mkv"}, Case{"Apng", Format::Apng, "out.apng"},
                                           Case{"Gif", Format::Gif, "out.gif"},
                                           Case{"StillPng", Format::StillPng, "out.png"},
                                           Case{"StillJpeg", Format::StillJpeg, "out.jpg"}),
                         [](const auto& kind) { return std::string(kind.param.name); });

}  // namespace
