// pictavo render from outside: the frames it writes are the retraces the player presents on the
// virtual host (indices and DAC, checked against a presenter of the test's own), in PNG frames
// and in lossless Matroska and MP4 files decoded again; the exact rate and aspect of an MP4; the GIF's
// delays; the stop by a key; a run-time error; refused outputs and bad usage.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "platform/vga.h"
#include "tests/export/export_fixture.h"

namespace {

using namespace export_test;

constexpr int64_t kRetraceNumerator = 359200;  // a retrace is 359200 / 25175000 s
constexpr int64_t kDotClock = 25175000;
// A key later than anything the tests render; the reference stops there.
constexpr int64_t kLateKeyNs = 8'000'000'000;

int64_t RetracesNs(int64_t n) { return n * kRetraceNumerator * 1'000'000'000 / kDotClock; }

// Three slides: a wipe to black, a direct sweep, random rows and a fade to black at the end.
SlideSetup Plain(double duration, int16_t in = 0, int16_t out = 0, uint8_t direct = 0) {
  SlideSetup s;
  s.duration = duration;
  s.in_effect = in;
  s.out_effect = out;
  s.direct = direct;
  return s;
}

SlideSetup Broken() {
  SlideSetup s;
  s.broken_image = true;
  return s;
}

const std::vector<SlideSetup> kCycleShow = {Plain(0.4, 0, 2), Plain(0.3, 8, 4, 1), Plain(0.3, 0, 1)};

bool SamePicture(const Retrace& a, const Retrace& b) { return a.pixels == b.pixels && a.dac == b.dac; }

std::vector<uint8_t> Palette8(const std::vector<uint8_t>& dac) {
  std::vector<uint8_t> rgb(768);
  for (int i = 0; i < 768; ++i) rgb[size_t(i)] = DacLevelTo8Bit(dac[size_t(i)]);
  return rgb;
}

// Compares PNG frames in dir with the reference, retrace by retrace, and counts them.
void ExpectFramesAreTheRetraces(const std::string& dir, const std::vector<Retrace>& reference, size_t* count) {
  std::vector<int64_t> numbers = FrameNumbers(dir, "", ".png");
  *count = numbers.size();
  EXPECT_FALSE(numbers.empty());
  EXPECT_LE(numbers.size(), reference.size());
  for (size_t i = 0; i < numbers.size() && i < reference.size(); ++i) {
    const Retrace& r = reference[i];
    ASSERT_EQ(r.retrace, reference[0].retrace + int64_t(i)) << "the reference misses a retrace";
    ASSERT_EQ(numbers[i], r.retrace) << "frame " << i;
    char name[32];
    std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(r.retrace));
    IndexedPicture picture;
    std::string error;
    ASSERT_TRUE(ReadIndexedPng(dir + name, &picture, &error)) << error;
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    ASSERT_TRUE(picture.pixels == r.pixels) << "colour numbers differ at retrace " << r.retrace;
    ASSERT_TRUE(picture.palette == Palette8(r.dac)) << "palette differs at retrace " << r.retrace;
  }
}

struct GifTiming {
  int frames = 0;
  int total_cs = 0;
  int shortest_cs = 1 << 30;
};

GifTiming ReadGifTiming(const std::string& path) {
  GifTiming t;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (!gif) return t;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  t.frames = gif->ImageCount;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb;
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    t.total_cs += gcb.DelayTime;
    t.shortest_cs = std::min(t.shortest_cs, gcb.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return t;
}

// A GIF's pictures as a viewer shows them, each frame drawn over the ones before (transparent
// pixels keep what is there), in 8-bit RGB.
struct GifPictures {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> rgb;
};

GifPictures ReadGifPictures(const std::string& path) {
  GifPictures out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  if (!gif) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  std::vector<uint8_t> canvas(size_t(out.width) * out.height * 3);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    for (int y = 0; map && y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        int c = image.RasterBits[size_t(y) * d.Width + x];
        if (c == gcb.TransparentColor) continue;
        uint8_t* p = &canvas[(size_t(d.Top + y) * out.width + d.Left + x) * 3];
        p[0] = map->Colors[c].Red;
        p[1] = map->Colors[c].Green;
        p[2] = map->Colors[c].Blue;
      }
    out.rgb.push_back(canvas);
  }
  DGifCloseFile(gif, &error);
  return out;
}

// The retrace's picture enlarged by nearest neighbour to width x height, in 8-bit RGB.
bool ShowsRetrace(const std::vector<uint8_t>& rgb, int width, int height, const Retrace& r) {
  std::vector<uint8_t> palette = Palette8(r.dac);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int from = (y * kFrameHeight / height) * kFrameWidth + x * kFrameWidth / width;
      const uint8_t* want = &palette[size_t(r.pixels[size_t(from)]) * 3];
      if (std::memcmp(&rgb[(size_t(y) * width + x) * 3], want, 3) != 0) return false;
    }
  return true;
}

// The delays of an APNG's frames, from the frame control chunks, in seconds.
double ApngTotalDelay(const std::string& path, int* frames) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
  auto be32 = [&](size_t at) { return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | d[at + 2] << 8 | d[at + 3]; };
  double total = 0;
  *frames = 0;
  for (size_t at = 8; at + 12 <= d.size();) {
    uint32_t length = be32(at);
    if (at + 12 + length > d.size()) break;
    if (std::memcmp(&d[at + 4], "fcTL", 4) == 0 && length >= 26) {
      int num = d[at + 28] << 8 | d[at + 29], den = d[at + 30] << 8 | d[at + 31];
      total += double(num) / (den ? den : 100);
      ++*frames;
    }
    at += 12 + length;
  }
  return total;
}

class RenderCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    show_ = WriteShow(*dir_, "CYCLE", kCycleShow);
    reference_ = new std::vector<Retrace>(PresentedRetraces(show_, kLateKeyNs));
  }
  static void TearDownTestSuite() {
    delete reference_;
    delete dir_;
  }
  // Retraces of one cycle: up to the first change after slide 3 has come on whole.
  static size_t CycleLength() {
    const std::vector<Retrace>& ref = *reference_;
    std::vector<uint8_t> last = SlidePixels(3);
    size_t i = 0;
    while (i < ref.size() && ref[i].pixels != last) ++i;
    while (i + 1 < ref.size() && SamePicture(ref[i + 1], ref[i])) ++i;
    return i + 1;
  }
  static TempDir* dir_;
  static std::string show_;
  static std::vector<Retrace>* reference_;
};
TempDir* RenderCycle::dir_ = nullptr;
std::string RenderCycle::show_;
std::vector<Retrace>* RenderCycle::reference_ = nullptr;

TEST_F(RenderCycle, PngFramesAreThePresentedRetracesForOneCycle) {
  TempDir out;
  RenderRun r = Render(out, "'" + show_ + "' frames/");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;  // no progress bar when standard error is no terminal
  EXPECT_NE(r.out.find("wrote frames/"), std::string::npos) << r.out;
  size_t n = 0;
  ExpectFramesAreTheRetraces(out.Path("frames"), *reference_, &n);
  EXPECT_EQ(n, CycleLength());
  // Slide 1 had come back whole in the reference after the cycle, but not in the render.
  EXPECT_TRUE((*reference_)[0].pixels != SlidePixels(1));
}

// --from starts the output at a show time: the frames are the retraces from there on, and a
// video at a fixed rate has the frames of the part rendered alone.
TEST_F(RenderCycle, FromStartsTheOutputAtAShowTime) {
  TempDir out;
  const std::vector<Retrace>& ref = *reference_;
  size_t first = 0;
  while (RetracesNs(int64_t(first)) < 300'000'000) ++first;
  RenderRun r = Render(out, "'" + show_ + "' part/ --from 0.3 --until 0.6");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t count = 0;
  ExpectFramesAreTheRetraces(out.Path("part"), std::vector<Retrace>(ref.begin() + long(first), ref.end()), &count);
  size_t end = first;
  while (RetracesNs(int64_t(end)) < 600'000'000) ++end;
  EXPECT_EQ(count, end - first);
  EXPECT_NE(r.out.find("0.30 s of show"), std::string::npos) << r.out;

  ASSERT_EQ(Render(out, "'" + show_ + "' part.mp4 --from 0.3 --until 0.6 --fps 30").code, 0);
  EXPECT_EQ(Probe(out.Path("part.mp4"))["nb_read_frames"], "9");
  for (const char* refused : {"x.mp4 --from 0.5 --until 0.5", "x.png --from 0.2", "x.mp4 --from later"})
    EXPECT_EQ(Render(out, "'" + show_ + "' " + refused).code, 2) << refused;
}

// The frame_num of each H.264 slice in the video, in order.
std::vector<int> SliceNumbers(const std::string& video) {
  std::string command = "ffmpeg -v trace -i '" + video + "' -c copy -bsf:v trace_headers -f null - 2>&1";
  std::vector<int> numbers;
  FILE* p = ::popen(command.c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) {
    const char* field = std::strstr(line, " frame_num ");
    const char* value = field ? std::strstr(field, "= ") : nullptr;
    if (value) numbers.push_back(std::atoi(value + 2));
  }
  if (p) ::pclose(p);
  return numbers;
}

// Both lossless videos keep every retrace's colours; in the MP4 a picture that stays is
// repeated without the encoder, and every picture is numbered one after the one before it (or
// 0, after a key picture or where the number wraps round), which decoders rely on.
TEST_F(RenderCycle, LosslessVideosDecodeToTheSameColours) {
  for (const char* video : {"archive.mkv", "archive.mp4"}) {
    TempDir out;
    RenderRun r = Render(out, "'" + show_ + "' " + video + " --lossless");
    ASSERT_EQ(r.code, 0) << video << "\n" << r.err;
    std::string raw = out.Path("frames.rgb");
    std::string command = "ffmpeg -v error -i '" + out.Path(video) + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << video;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bytes(std::filesystem::file_size(raw));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    const size_t frame_bytes = 320 * 200 * 3;
    ASSERT_EQ(bytes.size() % frame_bytes, 0u) << video;
    size_t frames = bytes.size() / frame_bytes;
    ASSERT_EQ(frames, CycleLength()) << video;
    std::vector<uint8_t> want(frame_bytes);
    for (size_t i = 0; i < frames; ++i) {
      const Retrace& ref = (*reference_)[i];
      // The colours are worked out again only where the screen changed.
      if (i == 0 || !SamePicture(ref, (*reference_)[i - 1])) {
        std::vector<uint8_t> palette = Palette8(ref.dac);
        const uint8_t* pixel = ref.pixels.data();
        uint8_t* rgb = want.data();
        for (size_t p = 0; p < 64000; ++p, rgb += 3) {
          const uint8_t* c = palette.data() + 3 * size_t(pixel[p]);
          rgb[0] = c[0];
          rgb[1] = c[1];
          rgb[2] = c[2];
        }
      }
      ASSERT_TRUE(std::memcmp(bytes.data() + i * frame_bytes, want.data(), frame_bytes) == 0)
          << video << ": frame " << i;
    }
    if (std::string(video).ends_with(".mp4")) {
      std::vector<int> numbers = SliceNumbers(out.Path(video));
      ASSERT_EQ(numbers.size(), frames);
      for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_TRUE(numbers[i] == 0 || numbers[i] == numbers[i - 1] + 1) << "picture " << i << ": " << numbers[i];
    }
  }
}

TEST_F(RenderCycle, Mp4HasEveryRetraceAtTheExactRateShownAt4To3) {
  TempDir out;
  ASSERT_EQ(Render(out, "'" + show_ + "' show.mp4 --scale 2").code, 0);
  std::map<std::string, std::string> p = Probe(out.Path("show.mp4"));
  EXPECT_EQ(p["codec_name"], "h264");
  EXPECT_EQ(p["pix_fmt"], "yuv420p");
  EXPECT_EQ(p["width"], "640");
  EXPECT_EQ(p["height"], "400");
  EXPECT_EQ(p["r_frame_rate"], "125875/1796");  // 25175000 / 359200
  EXPECT_EQ(p["display_aspect_ratio"], "4:3");
  EXPECT_EQ(p["nb_read_frames"], std::to_string(CycleLength()));

  // At 30 frames a second: every frame time before the end of the cycle.
  ASSERT_EQ(Render(out, "'" + show_ + "' show30.webm --fps 30").code, 0);
  std::map<std::string, std::string> q = Probe(out.Path("show30.webm"));
  int64_t end = RetracesNs(int64_t(CycleLength()));
  int64_t expected = 0;
  while (expected * 1'000'000'000 / 30 < end) ++expected;
  EXPECT_EQ(q["codec_name"], "vp9");
  EXPECT_EQ(q["r_frame_rate"], "30/1");
  EXPECT_EQ(q["nb_read_frames"], std::to_string(expected));
}

// Every video shows at exactly 4:3, whatever its container states the display in.
TEST_F(RenderCycle, VideosDisplayAtExactly4To3) {
  TempDir out;
  for (const char* video : {"d.webm", "d.mkv", "d.mp4", "d2.webm --scale 2", "d3.webm --lossless"}) {
    ASSERT_EQ(Render(out, "'" + show_ + "' " + video + " --until 0.2").code, 0) << video;
    std::string name = video;
    EXPECT_EQ(Probe(out.Path(name.substr(0, name.find(' '))))["display_aspect_ratio"], "4:3") << video;
  }
}

// The encoder's quality, speed and colour resolution pass through to x264 and VP9.
TEST_F(RenderCycle, LossyVideosTakeTheEncodersQualitySpeedAndChroma) {
  TempDir out;
  for (const char* video : {"v.mp4", "v.webm", "v.mkv"}) {
    auto size_with = [&](const std::string& options) {
      RenderRun r = Render(out, "'" + show_ + "' " + video + " -y " + options);
      EXPECT_EQ(r.code, 0) << video << " " << options << "\n" << r.err;
      return std::filesystem::file_size(out.Path(video));
    };
    EXPECT_LT(size_with("--crf 45"), size_with("--crf 5")) << video;
    EXPECT_GT(size_with("--preset slow --crf 20"), 0u) << video;
    size_with("--pix-fmt yuv444p");
    std::map<std::string, std::string> q = Probe(out.Path(video));
    EXPECT_EQ(q["pix_fmt"], "yuv444p") << video;
    EXPECT_EQ(q["nb_read_frames"], std::to_string(CycleLength())) << video;
  }
  for (const char* refused :
       {"v.gif --crf 20", "v.mkv --lossless --pix-fmt yuv444p", "v.mp4 --crf 60", "v.webm --preset sluggish"})
    EXPECT_EQ(Render(out, "'" + show_ + "' " + refused).code, 2) << refused;
}

TEST_F(RenderCycle, GifDelaysAddUpToTheShowTime) {
  TempDir out;
  ASSERT_EQ(Render(out, "'" + show_ + "' cycle.gif").code, 0);
  GifTiming cycle = ReadGifTiming(out.Path("cycle.gif"));
  EXPECT_NEAR(cycle.total_cs * 10.0, RetracesNs(int64_t(CycleLength())) / 1e6, 10.0);
  EXPECT_GE(cycle.shortest_cs, 2);              // browsers would slow shorter frames to a tenth of a second
  EXPECT_LT(cycle.frames, int(CycleLength()));  // only the frames that change

  ASSERT_EQ(Render(out, "'" + show_ + "' part.gif --until 0.75 --scale 2").code, 0);
  EXPECT_EQ(ReadGifTiming(out.Path("part.gif")).total_cs, 75);

  // An APNG keeps the changing frames too, its last one lasting to the end.
  ASSERT_EQ(Render(out, "'" + show_ + "' cycle.apng").code, 0);
  int frames = 0;
  EXPECT_NEAR(ApngTotalDelay(out.Path("cycle.apng"), &frames), RetracesNs(int64_t(CycleLength())) / 1e9, 0.002);
  EXPECT_GT(frames, 1);
  EXPECT_LT(frames, int(CycleLength()));
}

// A GIF is stored at 4:3 unless its pixels are to stay as stored, and every picture it shows is
// one the player presented, in the order presented, ending on the cycle's last; no frame shows
// the same colours as the one before (the fade's last retraces change the DAC, not the screen).
TEST_F(RenderCycle, GifShowsThePresentedPicturesAt4To3) {
  TempDir out;
  struct Case {
    const char* options;
    int width, height;
  };
  for (const Case& c : {Case{"", 320, 240}, Case{"--aspect 1:1", 320, 200}, Case{"--scale 2", 640, 480},
                        Case{"--size 1600x1200", 1600, 1200}, Case{"--size 100x50", 100, 50}}) {
    RenderRun r = Render(out, "'" + show_ + "' shown.gif -y " + c.options);
    ASSERT_EQ(r.code, 0) << c.options << "\n" << r.err;
    GifPictures gif = ReadGifPictures(out.Path("shown.gif"));
    ASSERT_EQ(gif.width, c.width) << c.options;
    ASSERT_EQ(gif.height, c.height) << c.options;
    ASSERT_FALSE(gif.rgb.empty());
    size_t at = 0, end = CycleLength();
    for (size_t i = 0; i < gif.rgb.size(); ++i) {
      while (at < end && !ShowsRetrace(gif.rgb[i], c.width, c.height, (*reference_)[at])) ++at;
      ASSERT_LT(at, end) << c.options << ": frame " << i << " is no presented picture after the one before";
      if (i > 0) {
        EXPECT_FALSE(gif.rgb[i] == gif.rgb[i - 1]) << c.options << ": frame " << i << " repeats";
      }
    }
    EXPECT_TRUE(ShowsRetrace(gif.rgb.back(), c.width, c.height, (*reference_)[end - 1])) << c.options;
  }
}

// A picture file decoded by FFmpeg into 8-bit RGB, width x height; empty when it is not that.
std::vector<uint8_t> DecodeRgb(const std::string& path, int width, int height) {
  std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -";
  std::vector<uint8_t> rgb(size_t(width) * height * 3 + 1);
  FILE* p = ::popen(command.c_str(), "r");
  size_t n = p ? std::fread(rgb.data(), 1, rgb.size(), p) : 0;
  if (p) ::pclose(p);
  if (n != rgb.size() - 1) return {};
  rgb.pop_back();
  return rgb;
}

// A still is the picture the player presents at its show time: the last retrace at or before
// it, at 4:3 unless its pixels are to stay as stored; exact in PNG and WebP.
TEST_F(RenderCycle, AStillIsThePresentedPictureAtItsTime) {
  TempDir out;
  const std::vector<Retrace>& ref = *reference_;
  for (double at : {0.0, 0.35, 0.72}) {
    size_t shown = 0;
    while (shown + 1 < ref.size() && RetracesNs(int64_t(shown + 1)) <= int64_t(at * 1e9)) ++shown;
    std::string when = "--at " + std::to_string(at);
    ASSERT_EQ(Render(out, "'" + show_ + "' s.png -y --aspect 1:1 " + when).code, 0) << when;
    IndexedPicture picture;
    std::string error;
    ASSERT_TRUE(ReadIndexedPng(out.Path("s.png"), &picture, &error)) << error;
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 200);
    EXPECT_TRUE(picture.pixels == ref[shown].pixels) << when;
    EXPECT_TRUE(picture.palette == Palette8(ref[shown].dac)) << when;

    for (const char* name : {"s.png", "s.webp"}) {
      ASSERT_EQ(Render(out, "'" + show_ + "' " + name + " -y " + when).code, 0) << name << " " << when;
      std::vector<uint8_t> rgb = DecodeRgb(out.Path(name), 320, 240);
      ASSERT_FALSE(rgb.empty()) << name;
      EXPECT_TRUE(ShowsRetrace(rgb, 320, 240, ref[shown])) << name << " " << when;
    }
  }
  // JPEG is close, not exact; and FFmpeg's own warnings stay out of what the user reads.
  RenderRun jpeg = Render(out, "'" + show_ + "' s.jpg --scale 2 --at 0.35");
  ASSERT_EQ(jpeg.code, 0);
  EXPECT_EQ(jpeg.err, "");
  std::vector<uint8_t> rgb = DecodeRgb(out.Path("s.jpg"), 640, 480);
  ASSERT_FALSE(rgb.empty());
  std::vector<uint8_t> palette = Palette8(ref[24].dac);
  double error = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      for (int c = 0; c < 3; ++c)
        error += std::abs(int(rgb[(size_t(y) * 640 + x) * 3 + c]) -
                          int(palette[size_t(ref[24].pixels[size_t(y * 200 / 480 * 320 + x / 2)]) * 3 + c]));
  EXPECT_LT(error / (640 * 480 * 3), 4.0);
  EXPECT_EQ(Render(out, "'" + show_ + "' s.png --until 1").code, 2);
  EXPECT_EQ(Render(out, "'" + show_ + "' s.gif --at 1").code, 2);
}

// A show inside an archive renders as the loose file does, the member alone handed over.
TEST_F(RenderCycle, AShowInAnArchiveRendersAsTheLooseFile) {
  TempDir out;
  const std::string zip =
      "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],\"w\")\nz.write(sys.argv[2],\"SHOWS/S.EXE\")\n";
  ASSERT_EQ(std::system(("python3 -c '" + zip + "' '" + out.Path("pack.zip") + "' '" + show_ + "'").c_str()), 0);
  ASSERT_EQ(Render(out, "'" + show_ + "' loose.png --at 0.35").code, 0);
  RenderRun packed = Render(out, "'" + out.Path("pack.zip") + "!SHOWS/S.EXE' packed.png --at 0.35");
  ASSERT_EQ(packed.code, 0) << packed.err;
  IndexedPicture loose, inside;
  std::string error;
  ASSERT_TRUE(ReadIndexedPng(out.Path("loose.png"), &loose, &error)) << error;
  ASSERT_TRUE(ReadIndexedPng(out.Path("packed.png"), &inside, &error)) << error;
  EXPECT_TRUE(inside.pixels == loose.pixels && inside.palette == loose.palette);
  RenderRun missing = Render(out, "'" + out.Path("pack.zip") + "!S.EXE' missing.png --at 0.35");
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "pictavo: " + out.Path("pack.zip") + ": no member S.EXE\n");
}

// "-" writes the stream to standard output: every format probes as itself with every retrace,
// and NUT's pictures are the presented ones exactly.
TEST_F(RenderCycle, StandardOutputCarriesTheStream) {
  TempDir out;
  struct Case {
    const char* format;
    const char* codec;
  };
  for (const Case& c : {Case{"mkv", "vp9"}, Case{"webm", "vp9"}, Case{"gif", "gif"}, Case{"nut", "rawvideo"},
                        Case{"y4m", "rawvideo"}}) {
    RenderRun r = Render(out, "'" + show_ + "' - --format " + c.format);
    ASSERT_EQ(r.code, 0) << c.format << "\n" << r.err;
    EXPECT_NE(r.err.find("wrote standard output"), std::string::npos) << r.err;
    std::string file = out.Path(std::string("stream.") + c.format);
    std::ofstream(file, std::ios::binary) << r.out;
    std::map<std::string, std::string> q = Probe(file);
    EXPECT_EQ(q["codec_name"], c.codec) << c.format;
    if (std::string(c.format) != "gif") {
      EXPECT_EQ(q["nb_read_frames"], std::to_string(CycleLength())) << c.format;
    }
  }
  std::string command = "ffmpeg -v error -i '" + out.Path("stream.nut") + "' -f rawvideo -pix_fmt rgb24 -";
  FILE* p = ::popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<uint8_t> frame(size_t(kFrameBytes) * 3);
  size_t frames = 0;
  while (std::fread(frame.data(), 1, frame.size(), p) == frame.size()) {
    ASSERT_LT(frames, reference_->size());
    EXPECT_TRUE(ShowsRetrace(frame, kFrameWidth, kFrameHeight, (*reference_)[frames])) << "frame " << frames;
    ++frames;
  }
  ::pclose(p);
  EXPECT_EQ(frames, CycleLength());
  for (const char* refused : {"-", "- --format mp4", "x.mkv --format mkv", "- --format nut --lossless"})
    EXPECT_EQ(Render(out, "'" + show_ + "' " + refused).code, 2) << refused;
  EXPECT_EQ(Render(out, "'" + show_ + "' -o named.gif").code, 0);
  EXPECT_TRUE(std::filesystem::exists(out.Path("named.gif")));
}

// A standard output that takes nothing (a full disk) ends every format with the system's
// reason in one line, not the encoding library's guess.
TEST_F(RenderCycle, AStandardOutputThatCannotBeWrittenIsOneLine) {
  TempDir out;
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
  for (const char* format : {"gif", "mkv", "y4m"}) {
    std::string command = "env -u PICTAVO_EXPORT '" + pictavo + "' render '" + show_ + "' - --format " + format +
                          " >/dev/full 2>'" + out.Path("err") + "'";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << format << ": status " << status;
    std::ifstream in(out.Path("err"));
    std::string err(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(err, "pictavo: standard output: cannot write: No space left on device\n") << format;
  }
}

TEST_F(RenderCycle, ExistingOutputsAreRefusedUnlessForced) {
  TempDir out;
  std::ofstream(out.Path("taken.gif")) << "keep";
  std::filesystem::create_directory(out.Path("frames"));
  std::ofstream(out.Path("frames/000000.png")) << "keep";
  struct Case {
    std::string arguments;
    const char* message;
  };
  for (const Case& c : {Case{"taken.gif", "taken.gif: exists already; give --force to replace it"},
                        Case{"frames", "holds frames already (000000.png)"}}) {
    RenderRun r = Render(out, "'" + show_ + "' " + c.arguments);
    EXPECT_EQ(r.code, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::ifstream kept(out.Path("taken.gif"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "keep");
  EXPECT_EQ(std::filesystem::file_size(out.Path("frames/000000.png")), 4u);
  EXPECT_EQ(Render(out, "'" + show_ + "' '" + show_ + "'").code, 2);  // .exe names no format

  RenderRun forced = Render(out, "'" + show_ + "' taken.gif -y --until 0.2");
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_GT(std::filesystem::file_size(out.Path("taken.gif")), 4u);
  EXPECT_EQ(Render(out, "'" + show_ + "' frames --force --until 0.2").code, 0);
  EXPECT_GT(std::filesystem::file_size(out.Path("frames/000000.png")), 4u);
  // Nothing of the staging is left behind.
  for (const auto& e : std::filesystem::directory_iterator(out.Path("frames")))
    EXPECT_EQ(e.path().extension(), ".png") << e.path();
}

// A frame folder holds one render: --force over an earlier one leaves only the new frames, and
// a folder that holds anything else is left as it is.
TEST_F(RenderCycle, AFrameFolderNeverMixesRenders) {
  TempDir out;
  auto frames_in = [&](const std::string& dir) {
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(out.Path(dir))) count += e.path().extension() == ".png";
    return count;
  };
  ASSERT_EQ(Render(out, "'" + show_ + "' frames/ --until 0.6").code, 0);
  ASSERT_EQ(Render(out, "'" + show_ + "' fresh/ --until 0.2").code, 0);
  size_t longer = frames_in("frames"), shorter = frames_in("fresh");
  ASSERT_LT(shorter, longer);

  RenderRun replaced = Render(out, "'" + show_ + "' frames/ --until 0.2 --force");
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  size_t count = 0;
  ExpectFramesAreTheRetraces(out.Path("frames"), *reference_, &count);
  EXPECT_EQ(count, shorter);
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(out.path)) beside.push_back(e.path().filename());
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"frames", "fresh"}));  // no staging left

  std::ofstream(out.Path("frames/notes.txt")) << "mine";
  RenderRun refused = Render(out, "'" + show_ + "' frames/ --until 0.6 --force");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("holds other files than frames (notes.txt)"), std::string::npos) << refused.err;
  std::ifstream kept(out.Path("frames/notes.txt"));
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "mine");
  EXPECT_EQ(frames_in("frames"), shorter);
}

TEST(Render, AKeyAtAShowTimeRendersTheStop) {
  TempDir dir;
  std::string show = WriteShow(dir, "KEY", {Plain(5.0, 2), Plain(5.0)});
  std::vector<Retrace> probe = PresentedRetraces(show, 100'000'000);
  ASSERT_FALSE(probe.empty());
  // The reference presses its key at the same show time, counted from the first picture.
  int64_t origin = probe[0].time_ns;
  std::vector<Retrace> reference = PresentedRetraces(show, origin + 1'000'000'000);
  RenderRun r = Render(dir, "KEY.exe frames/ --key-at 1");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t n = 0;
  ExpectFramesAreTheRetraces(dir.Path("frames"), reference, &n);
  EXPECT_EQ(n, reference.size());  // up to the switch back to text
  // The key is seen in the wait and the picture stays for the half-second pause of the stop.
  EXPECT_GE(RetracesNs(int64_t(n)), 1'500'000'000);
  EXPECT_LT(RetracesNs(int64_t(n)), 1'600'000'000);
  EXPECT_TRUE(reference.back().pixels == SlidePixels(1));
}

TEST(Render, ASlideWithTheStopOptionEndsTheRenderAfterItsPause) {
  TempDir dir;
  SlideSetup stop = Plain(0.4, 6);
  stop.options = "X";
  std::string show = WriteShow(dir, "STOP", {Plain(0.3, 0, 3), stop, Plain(0.3)});
  std::vector<Retrace> reference = PresentedRetraces(show, kLateKeyNs);
  RenderRun r = Render(dir, "STOP.exe frames/ --cycles 5");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t n = 0;
  ExpectFramesAreTheRetraces(dir.Path("frames"), reference, &n);
  EXPECT_EQ(n, reference.size());
  EXPECT_TRUE(reference.back().pixels == SlidePixels(2));  // slide 3 never comes
}

TEST(Render, ARunTimeErrorRendersUpToItAndExitsWith1) {
  TempDir dir;
  std::string show = WriteShow(dir, "BROKEN", {Plain(0.3), Plain(0.3, 3), Broken()});
  std::vector<Retrace> reference = PresentedRetraces(show, kLateKeyNs);
  RenderRun r = Render(dir, "BROKEN.exe frames/");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the player stops with run-time error 100 (the show file ends too early)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Runtime error 100 at "), std::string::npos) << r.err;
  // The place names the program it is an offset in.
  EXPECT_NE(r.err.find("/pictavo-export; frames/ holds the show up to there"), std::string::npos) << r.err;
  size_t n = 0;
  ExpectFramesAreTheRetraces(dir.Path("frames"), reference, &n);
  EXPECT_EQ(n, reference.size());
  EXPECT_TRUE(reference.back().pixels == SlidePixels(2));

  // A show that fails before its first picture leaves nothing.
  WriteShow(dir, "EARLY", {Broken()});
  RenderRun early = Render(dir, "EARLY.exe early.gif");
  EXPECT_EQ(early.code, 1);
  EXPECT_NE(early.err.find("before the first picture"), std::string::npos) << early.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("early.gif")));
}

TEST(Render, TheSameStartTimeRendersTheSameFrames) {
  TempDir dir;
  WriteShow(dir, "RND", {Plain(0.2, 9)});
  ASSERT_EQ(Render(dir, "RND.exe a.gif --until 1").code, 0);
  ASSERT_EQ(Render(dir, "RND.exe b.gif --until 1").code, 0);
  ASSERT_EQ(Render(dir, "RND.exe c.gif --until 1 --start-time 13:45:10.50").code, 0);
  ASSERT_EQ(Render(dir, "RND.exe d.gif --until 1 --clock 13:45:10.50").code, 0);
  auto bytes = [&](const char* name) {
    std::ifstream in(dir.Path(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
  };
  EXPECT_TRUE(bytes("a.gif") == bytes("b.gif"));
  EXPECT_FALSE(bytes("a.gif") == bytes("c.gif"));  // another seed, another order of rows and columns
  EXPECT_TRUE(bytes("c.gif") == bytes("d.gif"));   // --clock is --start-time's other name
}

TEST(Render, BadUsageIsExitCode2AndABadShowExitCode1) {
  TempDir dir;
  WriteShow(dir, "OK", {Plain(0.2)});
  WriteShow(dir, "DAYS", {Plain(50000.0), Plain(50000.0)});  // a cycle of 27.8 hours
  struct Case {
    const char* arguments;
    int code;
    const char* message;
  };
  for (const Case& c : {
           Case{"OK.exe out.avi", 2, "cannot tell the format"},
           Case{"OK.exe out.gif --lossless", 2, "are for .mp4, .mkv and .webm"},
           Case{"OK.exe frames/ --fps 60", 2, "are for .mp4, .mkv and .webm"},
           Case{"OK.exe out.mp4 --size 321x200", 2, "must be even"},
           Case{"OK.exe out.mp4 --size 640x400 --scale 2", 2, "give one of them"},
           Case{"OK.exe out.mp4 --start-time 24:00:00", 2, "not a time of day"},
           Case{"OK.exe out.mp4 --until soon", 2, "not a number of seconds"},
           Case{"OK.exe 'f/%d%d.png'", 2, "exactly one %d"},
           Case{"OK.exe out.mp4 --scale 0", 2, "--scale"},
           Case{"OK.exe out.mp4 --size 7682x4320", 2, "larger than the largest size supported, 7680x4320"},
           Case{"OK.exe out.mp4 --size 7680x4322", 2, "larger than the largest size supported, 7680x4320"},
           Case{"OK.exe out.mp4 --size 4294967312x16", 2, "is not WIDTHxHEIGHT"},
           Case{"OK.exe out.mp4 --size +640x400", 2, "is not WIDTHxHEIGHT"},
           Case{"DAYS.exe out.mp4", 2, "one cycle of the show lasts 28 hours of show time; give --until"},
           Case{"missing.exe out.mp4", 1, "missing.exe: no such file"},
           Case{". out.mp4", 1, ".: not a regular file but a directory; only a regular file can be read"},
       }) {
    RenderRun r = Render(dir, c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out.mp4"))) << c.arguments;
  }
  // A time to stop at or a number of cycles is the user's own choice of length.
  for (const char* arguments : {"DAYS.exe out.mp4 --until 0.5", "DAYS.exe out.mp4 --key-at 0.2 -y"})
    EXPECT_EQ(Render(dir, arguments).code, 0) << arguments;
}

}  // namespace

namespace {

using namespace export_test;

// On a terminal, standard error carries a bar redrawn in place; --quiet leaves it out.
TEST(Render, AProgressBarOnATerminal) {
  TempDir dir;
  WriteShow(dir, "BAR", {Plain(1.0, 2), Plain(1.0, 8)});
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
  auto on_terminal = [&](const std::string& arguments) {
    std::string log = dir.Path("terminal.txt");
    std::string command = "cd '" + dir.path + "' && script -qec \"'" + pictavo + "' render BAR.exe " + arguments +
                          "\" /dev/null > '" + log + "' 2>&1 </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::string shown = on_terminal("a.gif --until 2");
  EXPECT_NE(shown.find("\r["), std::string::npos) << shown;
  EXPECT_NE(shown.find("2.0 s / 2.0 s  141 frames"), std::string::npos) << shown;  // 2 s of 70.0863 Hz
  EXPECT_NE(shown.find("wrote a.gif (141 retraces, 2.00 s of show"), std::string::npos) << shown;
  // An animation stores only the changes; its bar still counts the show time rendered.
  std::string animation = on_terminal("a.apng --until 2");
  EXPECT_NE(animation.find("    0.9 s / 2.0 s  64 frames"), std::string::npos) << animation;
  EXPECT_NE(animation.find("    1.8 s / 2.0 s  128 frames"), std::string::npos) << animation;
  std::string quiet = on_terminal("b.gif --until 2 --quiet");
  EXPECT_EQ(quiet.find('['), std::string::npos) << quiet;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("b.gif")));
}

}  // namespace

namespace {

using namespace export_test;

// A render ended by a signal keeps nothing: no output, no temporary file, no frames.
TEST(Render, ARenderEndedBySigtermLeavesNothing) {
  TempDir dir;
  WriteShow(dir, "LONG", {Plain(3000.0, 2)});
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string exporter = std::string(build ? build : ".") + "/exporter/pictavo-export";
  for (const char* output : {"long.mkv", "frames/"}) {
    pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(dir.path.c_str()) != 0) ::_exit(99);
      const char* lossless = std::string(output) == "long.mkv" ? "--lossless" : "--quiet";
      ::execl(exporter.c_str(), "pictavo-export", "LONG.exe", output, lossless, "--until", "2000", nullptr);
      ::_exit(98);
    }
    // Once its first output is staged the export is under way (its stops are watched before
    // that); the show lasts far longer than any wait here.
    auto staged = [&] {
      int entries = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.path().filename() != "LONG.exe";
      return entries > 0;
    };
    for (int waited = 0; !staged() && waited < 20'000; waited += 2) ::usleep(2'000);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 130) << output;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"LONG.exe"}) << output;
  }
}

}  // namespace
