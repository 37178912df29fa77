// pictavo gallery from outside, beside pictavo render: every show's page gets an .mp4 and a .gif
// that render made of it with --videos, a later run with nothing changed renders nothing again,
// and the poster is the picture render --at makes of the first slide.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "authoring/png_io.h"
#include "authoring/show_writer.h"
#include "inspect/catalogue.h"
#include "tests/tools/tools_fixture.h"

namespace {

using namespace tools_test;

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

int Gallery(const TempDir& dir, const std::string& arguments) {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  const std::string command = "cd '" + dir.path + "' && timeout -k 5 120 '" + std::string(build ? build : ".") +
                              "/tools/pictavo' gallery " + arguments + " >said.txt 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GalleryCli, VideosOfEveryShowAreRenderedOnceAndLinkedFromItsPage) {
  TempDir dir;
  std::filesystem::create_directories(dir.Path("player"));
  WriteBytes(dir.Path("player/pictavo-show.js"), {'/', '/'});
  WriteBytes(dir.Path("player/pictavo-web.wasm"), {0});
  // Cut in, half a second, then the X option ends the show: a short render.
  authoring::SlideEntry slide = FixtureEntry(1, 0.5);
  slide.options = "X";
  slide.in_effect = 0;
  const std::vector<uint8_t> show = authoring::BuildShowFile({slide});
  WriteBytes(dir.Path("SHORT.EXE"), show);
  const std::string arguments = "SHORT.EXE -o site --videos --web-player player";
  ASSERT_EQ(Gallery(dir, arguments), 0) << Text(ReadBytes(dir.Path("said.txt")));

  const std::string folder = dir.Path("site/shows/" + inspect::Sha256Hex(show).substr(0, 16) + "/");
  const std::vector<uint8_t> mp4 = ReadBytes(folder + "SHORT.mp4"), gif = ReadBytes(folder + "SHORT.gif");
  ASSERT_GT(mp4.size(), 8u);
  EXPECT_EQ(std::string(mp4.begin() + 4, mp4.begin() + 8), "ftyp");
  ASSERT_GT(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  const std::vector<uint8_t> page = ReadBytes(folder + "index.html");
  const std::string html(page.begin(), page.end());
  EXPECT_NE(html.find("<a href=\"SHORT.mp4\" download>SHORT.mp4</a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"SHORT.gif\" download>SHORT.gif</a>"), std::string::npos) << html;

  // The screen a quarter of a second in, as render --at draws it, is the poster pixel for pixel.
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  const std::string render = "cd '" + dir.path + "' && '" + std::string(build ? build : ".") +
                             "/tools/pictavo' render --quiet --at 0.25 SHORT.EXE at.png";
  ASSERT_EQ(std::system(render.c_str()), 0);
  auto rgb = [](const std::vector<uint8_t>& png) {
    authoring::IndexedImage image;
    std::string error;
    EXPECT_EQ(authoring::DecodeIndexedPng(png, &image, &error), authoring::PngReadStatus::Ok) << error;
    std::vector<uint8_t> out = {uint8_t(image.width >> 8), uint8_t(image.width), uint8_t(image.height)};
    for (uint8_t i : image.indices)
      for (uint8_t level : image.palette.at(i)) out.push_back(level);
    return out;
  };
  EXPECT_EQ(rgb(ReadBytes(folder + "poster.png")), rgb(ReadBytes(dir.Path("at.png"))));

  struct stat before = {}, after = {};
  ::stat((folder + "SHORT.mp4").c_str(), &before);
  ASSERT_EQ(Gallery(dir, arguments), 0);
  ::stat((folder + "SHORT.mp4").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

}  // namespace
