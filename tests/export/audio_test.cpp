// pictavo render --audio from outside: a tone made by ffmpeg becomes the sound track of a short
// show in the codec of each container, as long as the output and fading out over its last
// second, or repeated with --audio-loop; the video's frames stay as they are; formats without
// sound and files without audio are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/export/export_fixture.h"

namespace {

using namespace export_test;

constexpr int kRate = 48000;
constexpr double kShowSeconds = 2.5;  // each render stops there (--until)
constexpr double kToleranceSeconds = 0.03;
constexpr double kToneRms = 0.125 / 1.41421356;  // ffmpeg's sine at its amplitude of 1/8

std::string Output(const std::string& command) {
  std::string text;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  for (size_t n; p && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  if (p) ::pclose(p);
  return text;
}

// A field of the first stream of a kind ("a" or "v"), as ffprobe tells it.
std::string StreamField(const std::string& file, const char* kind, const char* field) {
  std::string text =
      Output(std::string("ffprobe -v error -count_frames -select_streams ") + kind +
             ":0 -show_entries stream=" + field + " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
  return text.substr(0, text.find('\n'));
}

// The sound track decoded to mono samples at 48 kHz.
std::vector<float> DecodedSound(const std::string& file) {
  std::string bytes = Output("ffmpeg -v error -i '" + file + "' -map 0:a:0 -ac 1 -ar 48000 -f f32le -");
  std::vector<float> samples(bytes.size() / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

double Seconds(const std::vector<float>& samples) { return double(samples.size()) / kRate; }

// The root mean square level of the samples from one time to another, in seconds.
double Level(const std::vector<float>& samples, double from, double to) {
  size_t a = size_t(std::max(0.0, from) * kRate), b = std::min(samples.size(), size_t(to * kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

class RenderAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    SlideSetup slide;
    slide.duration = 1.0;
    WriteShow(dir_, "S", {slide, slide});
    // Longer than the show in stereo FLAC; shorter in mono WAV at another rate.
    ASSERT_EQ(Output("cd '" + dir_.path +
                     "' && ffmpeg -v error -f lavfi -i sine=frequency=440:duration=5 -ac 2 "
                     "long.flac && ffmpeg -v error -f lavfi -i sine=frequency=330:sample_rate=44100:duration=0.7 "
                     "short.wav && ffmpeg -v error -f lavfi -i color=size=64x64:duration=1 -c:v ffv1 picture.mkv && "
                     "echo made"),
              "made\n");
  }
  std::string Show() const { return "S.exe --until " + std::to_string(kShowSeconds) + " "; }
  TempDir dir_;
};

TEST_F(RenderAudio, TheMusicIsCutAtTheShowsEndWithAFadeInEachContainersCodec) {
  const struct {
    const char* output;
    const char* codec;
  } kCases[] = {{"a.mp4", "aac"}, {"a.mkv", "opus"}, {"a.webm", "opus"}, {"lossless.mkv --lossless", "opus"}};
  for (const auto& c : kCases) {
    std::string output = c.output, name = output.substr(0, output.find(' '));
    RenderRun silent = Render(dir_, Show() + "silent-" + output);
    RenderRun r = Render(dir_, Show() + output + " --audio long.flac");
    ASSERT_EQ(r.code, 0) << output << "\n" << r.err;
    ASSERT_EQ(silent.code, 0) << output << "\n" << silent.err;
    std::string file = dir_.Path(name);
    EXPECT_EQ(StreamField(file, "a", "codec_name"), c.codec) << output;
    EXPECT_EQ(StreamField(file, "a", "sample_rate"), "48000") << output;
    // The pictures are the ones of the render without sound.
    EXPECT_EQ(StreamField(file, "v", "nb_read_frames"), StreamField(dir_.Path("silent-" + name), "v", "nb_read_frames"))
        << output;

    std::vector<float> sound = DecodedSound(file);
    EXPECT_NEAR(Seconds(sound), kShowSeconds, kToleranceSeconds) << output;
    double middle = Level(sound, 0.5, 1.4);
    EXPECT_NEAR(middle, kToneRms, kToneRms * 0.1) << output;
    // Halfway through the fade the level is about half; at the very end nearly nothing.
    EXPECT_NEAR(Level(sound, kShowSeconds - 0.55, kShowSeconds - 0.45) / middle, 0.5, 0.08) << output;
    EXPECT_LT(Level(sound, kShowSeconds - 0.02, kShowSeconds), middle * 0.03) << output;
  }
}

TEST_F(RenderAudio, ShorterMusicEndsEarlyOrLoopsToTheEnd) {
  ASSERT_EQ(Render(dir_, Show() + "once.webm --audio short.wav").code, 0);
  std::vector<float> once = DecodedSound(dir_.Path("once.webm"));
  EXPECT_NEAR(Seconds(once), 0.7, kToleranceSeconds);
  EXPECT_NEAR(Level(once, 0.1, 0.6), kToneRms, kToneRms * 0.1);

  RenderRun r = Render(dir_, Show() + "loop.mp4 --audio short.wav --audio-loop");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<float> looped = DecodedSound(dir_.Path("loop.mp4"));
  EXPECT_NEAR(Seconds(looped), kShowSeconds, kToleranceSeconds);
  // The tone sounds in each repeat of 0.7 s, the third a quarter of the way from the show's end.
  for (double at : {0.3, 1.0})
    EXPECT_NEAR(Level(looped, at - 0.1, at + 0.1), kToneRms, kToneRms * 0.1) << "at " << at << " s";
  EXPECT_NEAR(Level(looped, 2.2, 2.3) / kToneRms, 0.25, 0.05);
  EXPECT_LT(Level(looped, kShowSeconds - 0.02, kShowSeconds), kToneRms * 0.03);
}

TEST_F(RenderAudio, FormatsWithoutSoundAndFilesWithoutAudioAreRefused) {
  std::ofstream(dir_.Path("notes.txt")) << "not music\n";
  struct Case {
    const char* arguments;
    const char* output;
    int code;
    const char* message;
  };
  for (const Case& c : {
           Case{"out.gif --audio long.flac", "out.gif", 2, "--audio is for .mp4, .mkv and .webm videos; GIF"},
           Case{"out.apng --audio long.flac", "out.apng", 2, "--audio is for .mp4, .mkv and .webm videos; APNG"},
           Case{"frames/ --audio long.flac", "frames", 2, "--audio is for .mp4, .mkv and .webm videos; PNG frames"},
           Case{"out.png --audio long.flac", "out.png", 2, "--audio is for .mp4, .mkv and .webm videos; PNG"},
           Case{"out.mp4 --audio-loop", "out.mp4", 2, "--audio-loop repeats the file of --audio"},
           Case{"out.mp4 --audio ''", "out.mp4", 2, "--audio: give the name of an audio file"},
           Case{"out.mp4 --audio picture.mkv", "out.mp4", 1, "picture.mkv: holds no audio stream"},
           Case{"out.webm --audio notes.txt", "out.webm", 1, "notes.txt: cannot read it as audio"},
           Case{"out.mkv --audio missing.mp3", "out.mkv", 1, "missing.mp3: cannot read it as audio"},
       }) {
    std::string arguments = std::string(c.arguments).find(".png") != std::string::npos
                                ? std::string("S.exe ") + c.arguments
                                : Show() + c.arguments;
    RenderRun r = Render(dir_, arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.arguments << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.Path(c.output))) << c.arguments;
  }
  // Nothing of a refused render is left beside the show and the files it was given.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"S.exe", "long.flac", "notes.txt", "picture.mkv", "short.wav"}));
}

}  // namespace
