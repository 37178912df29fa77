// pictavo make on many and large pictures: sizes refused from the header alone, one decoding
// per file however it is named, and the same show whatever the number of threads.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "tools/commands.h"
#include "tools/make_command.h"
#include "authoring/manifest.h"
#include "authoring/show_builder.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace tools_test;

// Low byte first, and bits above the sixteenth are dropped: 16000, which is 0x3E80, becomes 80 3E.
void Le16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(uint8_t(v));
  b->push_back(uint8_t(v >> 8));
}
void Le32(std::vector<uint8_t>* b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

// Files that hold nothing but a header, each claiming a picture of w x h.
std::vector<uint8_t> GifHeader(uint32_t w, uint32_t h) {
  // The size is that of the logical screen. Three zero bytes say that no colour table follows, and
  // the semicolon ends the file at once, without a picture.
  std::vector<uint8_t> b{'G', 'I', 'F', '8', '9', 'a'};
  Le16(&b, w);
  Le16(&b, h);
  b.insert(b.end(), {0, 0, 0, ';'});
  return b;
}

// 54 bytes are the file header of 14 and the info header of 40, so the pixels would begin just
// where the file ends. A negative height means rows from the top down, and the cast keeps its
// bits; the size reported must be 9000 and not -9000.
std::vector<uint8_t> BmpHeader(int32_t w, int32_t h) {
  std::vector<uint8_t> b{'B', 'M'};
  Le32(&b, 54);
  Le32(&b, 0);
  Le32(&b, 54);
  Le32(&b, 40);
  Le32(&b, uint32_t(w));
  Le32(&b, uint32_t(h));
  Le16(&b, 1);
  Le16(&b, 24);
  b.resize(54, 0);
  return b;
}

// The file is 30 bytes long: RIFF counts the 22 behind its own 8, and the chunk claims 10 of them.
// Both forms store each side less one, so w and h must be at least 1.
std::vector<uint8_t> WebPHeader(const char* chunk, uint32_t w, uint32_t h) {
  std::vector<uint8_t> b{'R', 'I', 'F', 'F'};
  Le32(&b, 22);
  b.insert(b.end(), {'W', 'E', 'B', 'P'});
  b.insert(b.end(), chunk, chunk + 4);
  Le32(&b, 10);
  if (std::string(chunk) == "VP8L") {
    b.push_back(0x2F);
    // Behind the signature byte the width takes the low 14 bits and the height the next 14, so a
    // side can be 16384 at most.
    Le32(&b, (w - 1) | (h - 1) << 14);
  } else {  // VP8X: flags, then the canvas's size less one in 24 bits each
    Le32(&b, 0);
    for (uint32_t v : {w - 1, h - 1}) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
  }
  b.resize(30, 0);
  return b;
}

// The frame header stores the height ahead of the width, high byte first. Its length of 11 counts
// the two length bytes, and one grey component is declared; no scan follows.
std::vector<uint8_t> JpegHeader(uint32_t w, uint32_t h) {
  return {0xFF,       0xD8,
          0xFF,       0xE0,
          0,          4,
          0,          0,  // SOI and an empty APP0
          0xFF,       0xC0,
          0,          11,
          8,          uint8_t(h >> 8),
          uint8_t(h), uint8_t(w >> 8),
          uint8_t(w), 1,
          1,          0x11,
          0};
}

// A real grey JPEG, which FFmpeg would decode at an eighth of its size.
std::vector<uint8_t> FlatJpeg(int w, int h) {
  std::vector<uint8_t> grey(size_t(w) * size_t(h), 128);
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates the output, as out is null on entry. It is therefore copied into the
  // vector and given back with tjFree. An even grey keeps the file small however large the picture
  // is.
  tjCompress2(tj, grey.data(), w, 0, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 50, 0);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return bytes;
}

// Writes the player and the manifest afresh and removes the output of the call before, so that no
// case sees another's result. The pictures must be in dir already; what make prints besides its
// errors is dropped.
int Make(const TempDir& dir, const std::string& manifest, std::string* err_text) {
  WriteBytes(dir.Path("player"), FakePlayerTemplate());
  WriteText(dir.Path("show.toml"), manifest);
  std::ostringstream out, err;
  std::filesystem::remove_all(dir.Path("out"));
  int code = RunMake(dir.Path("show.toml"), dir.Path("out"), dir.Path("player"), false, out, err);
  *err_text = err.str();
  return code;
}

TEST(PictureLimits, APictureLargerThanTheLimitsIsRefusedByItsHeaderAlone) {
  TempDir dir;
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* why;
  };
  // Both the area and the sides are limited: 30001 x 1 is few pixels but too wide. 8200 x 8200 is
  // 67240000 pixels and refused, while the 8192 x 8192 further down, 67108864 pixels, is taken.
  const Case cases[] = {
      {"GifScreen", GifHeader(16000, 16000), "the picture is 16000 x 16000 pixels"},
      {"BmpWide", BmpHeader(30001, 1), "the picture is 30001 x 1 pixels"},
      {"BmpTopDown", BmpHeader(9000, -9000), "the picture is 9000 x 9000 pixels"},
      {"WebPLossless", WebPHeader("VP8L", 10000, 10000), "the picture is 10000 x 10000 pixels"},
      {"WebPExtended", WebPHeader("VP8X", 20000, 4000), "the picture is 20000 x 4000 pixels"},
      {"JpegFrame", JpegHeader(16000, 16000), "the picture is 16000 x 16000 pixels"},
      // Decoded at an eighth of its size it would fit, but the picture itself does not.
      {"JpegWhole", FlatJpeg(8200, 8200), "the picture is 8200 x 8200 pixels"},
      {"GifNoScreen", GifHeader(0, 100), "a damaged GIF file: no picture in it"},
  };
  for (const Case& c : cases) {
    // One ending for all, so the format has to be told from the bytes.
    const std::string file = std::string(c.label) + ".pic";
    WriteBytes(dir.Path(file), c.bytes);
    std::string err;
    EXPECT_EQ(Make(dir, "name = \"BIG\"\n[[slides]]\nimage = \"" + file + "\"\n", &err), kExitBadInput) << c.label;
    EXPECT_NE(err.find(dir.Path(file) + ": " + c.why), std::string::npos) << c.label << ": " << err;
    // A single line of complaint: the refusal is not followed by a second error from a decoder.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.label << ": " << err;
  }
  // The largest picture the limits allow is taken.
  WriteBytes(dir.Path("largest.jpg"), FlatJpeg(8192, 8192));
  std::string err;
  EXPECT_EQ(Make(dir, "name = \"BIG\"\n[[slides]]\nimage = \"largest.jpg\"\n", &err), kExitOk) << err;
}

// Pictures of every kind for one show: palette groups, a run of direct changes, a picture used
// twice with different fits.
const char* const kMixedManifest = R"(name = "MIX"
[[slides]]
image = "a.png"
[[slides]]
image = "b.jpg"
direct = true
[[slides]]
image = "c.gif"
[[slides]]
image = "d.webp"
palette = "shared:p"
[[slides]]
image = "e.bmp"
palette = "shared:p"
[[slides]]
image = "a.png"
fit = "cover"
[[slides]]
image = "f.png"
dither = false
[[slides]]
image = "g.webp"
)";

void WriteMixedPictures(const TempDir& dir) {
  const struct {
    const char* name;
    Encoding encoding;
    uint32_t w, h;
  } pictures[] = {{"a.png", Encoding::PngRgb, 500, 300},       {"b.jpg", Encoding::Jpeg, 640, 480},
                  {"c.gif", Encoding::Gif, 200, 260},          {"d.webp", Encoding::WebpLossy, 700, 400},
                  {"e.bmp", Encoding::Bmp, 330, 210},          {"f.png", Encoding::PngRgba16, 300, 300},
                  {"g.webp", Encoding::WebpLossless, 320, 240}};
  // The last argument is true for f.png alone, the only picture 300 pixels wide and the one
  // encoded with an alpha channel.
  for (const auto& p : pictures) WriteBytes(dir.Path(p.name), Encode(DrawDisc(p.w, p.h, p.w == 300), p.encoding));
}

// Stops at the first of the two steps that fails and leaves its message in error. The number of
// threads is the only thing that differs between calls on the same folder and text.
bool Build(const TempDir& dir, const std::string& text, unsigned threads, std::vector<uint8_t>* show,
           std::string* error) {
  Manifest manifest;
  if (!ParseManifest(text, "show.toml", &manifest, error)) return false;
  std::vector<std::string> inputs;
  ManifestFiles files = DiskFiles(dir.path, &inputs);
  files.threads = threads;
  return BuildShow(manifest, files, show, error);
}

TEST(ThreadCount, TheShowAndItsFirstErrorAreTheSameWhateverTheNumberOfThreads) {
  TempDir dir;
  WriteMixedPictures(dir);
  std::vector<uint8_t> alone;
  std::string error;
  ASSERT_TRUE(Build(dir, kMixedManifest, 1, &alone, &error)) << error;
  // Up to 32 threads for eight slides, so some runs have more threads than work.
  for (unsigned threads : {2u, 3u, 8u, 32u}) {
    std::vector<uint8_t> show;
    ASSERT_TRUE(Build(dir, kMixedManifest, threads, &show, &error)) << threads << ": " << error;
    // Compared outside the macro, so that a failure does not print two whole shows.
    EXPECT_TRUE(show == alone) << threads << " threads made another show";
  }
  // Two damaged pictures: the one of the earlier slide is named, as one thread would meet it.
  WriteBytes(dir.Path("c.gif"), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1});
  // This is slide 8 and c.gif is slide 3. With several threads the later one may fail first, yet
  // its error must not be the one reported.
  WriteBytes(dir.Path("g.webp"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
  std::string first;
  std::vector<uint8_t> show;
  ASSERT_FALSE(Build(dir, kMixedManifest, 1, &show, &first));
  EXPECT_EQ(first.rfind("slide 3, field \"image\"", 0), 0u) << first;
  for (unsigned threads : {2u, 8u, 32u}) {
    ASSERT_FALSE(Build(dir, kMixedManifest, threads, &show, &error));
    EXPECT_EQ(error, first) << threads;
  }
}

TEST(DiskFiles, AFileNamedSeveralWaysIsDecodedOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("sub"));
  WriteBytes(dir.Path("a.png"), Encode(DrawDisc(400, 300), Encoding::PngRgb));
  WriteBytes(dir.Path("b.png"), Encode(DrawDisc(300, 400), Encoding::PngRgb));
  std::filesystem::create_symlink("a.png", dir.Path("link.png"));
  // A hard link has a path of its own that leads to no other name, so tidying up paths would not
  // find it; the file itself has to be recognised.
  std::filesystem::create_hard_link(dir.Path("a.png"), dir.Path("sub/hard.png"));
  Manifest manifest;
  std::string error;
  std::string text = "name = \"ONCE\"\n";
  for (const char* name : {"a.png", "./a.png", "sub/../a.png", "link.png", "sub/hard.png", "b.png", "./b.png"})
    text += std::string("[[slides]]\nimage = \"") + name + "\"\n";
  ASSERT_TRUE(ParseManifest(text, "show.toml", &manifest, &error)) << error;
  std::vector<std::string> inputs;
  ManifestFiles files = DiskFiles(dir.path, &inputs);
  std::vector<std::string> decoded;
  // The reader is kept before it is replaced, as the new one only notes the name and hands the
  // work on to it.
  auto read = files.picture;
  files.picture = [&](const std::string& name, SourcePicture* picture, std::string* why) {
    decoded.push_back(name);
    return read(name, picture, why);
  };
  // The names are collected without a lock, and their order is compared below, so one thread must
  // do all the reading.
  files.threads = 1;
  std::vector<SlidePicture> pictures;
  ASSERT_TRUE(MakeSlidePictures(manifest, files, &pictures, &error)) << error;
  // Seven slides, two decodings, each under the name that the manifest used first.
  EXPECT_EQ(decoded, (std::vector<std::string>{"a.png", "b.png"}));
  for (size_t i : {1, 2, 3, 4}) EXPECT_EQ(pictures[i].pixels, pictures[0].pixels) << i;
  EXPECT_EQ(pictures[6].pixels, pictures[5].pixels);
  // Shows that the equal pixels above mean something: the two files do differ.
  EXPECT_NE(pictures[5].pixels, pictures[0].pixels);
}

}  // namespace
