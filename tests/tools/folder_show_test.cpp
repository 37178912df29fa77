// pictavo make of folders and pictures: the slides in name order, the manifest written beside
// the show making it again byte for byte, and the refusals, each one line with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "player/slide_record.h"
#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "tools/commands.h"
#include "tools/make_command.h"
#include "tools/folder_show.h"
#include "authoring/manifest.h"
#include "inspect/show_reader.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

// Each row holds two names, the first of which must sort before the second. Runs of digits compare
// as numbers, so IMG_2 precedes IMG_10 although '1' is less than '2'. In 2024-1-5 and 2024-01-06
// the months tie and 5 < 6 decides. Names equal by these rules still need a fixed order: photo007
// goes before photo7, and Photo before photo.
TEST(NameOrder, NumbersCountByValueAndLettersWithoutCase) {
  const struct {
    const char* a;
    const char* b;
  } before[] = {{"IMG_2.jpg", "IMG_10.jpg"}, {"a.png", "B.png"},     {"x9y.gif", "x10.gif"}, {"abc", "abcd"},
                {"2024-1-5", "2024-01-06"},  {"photo007", "photo7"}, {"Photo", "photo"},     {"b1", "b1a"},
                {"img 99", "img 100"}};
  for (const auto& c : before) {
    // Both directions are checked because a comparison that is true both ways, or false both ways
    // for different names, would leave the sorted order undefined or dependent on the input order.
    EXPECT_TRUE(NameOrderLess(c.a, c.b)) << c.a << " before " << c.b;
    EXPECT_FALSE(NameOrderLess(c.b, c.a)) << c.b << " not before " << c.a;
  }
  // A name is not less than itself, which std::sort requires of its comparison.
  EXPECT_FALSE(NameOrderLess("same", "same"));
}

// What one run of the command left behind: its exit code and the text of both streams.
struct Made {
  int code = 0;
  std::string out, err;
};

// Runs make with a player template it writes into the directory first, a file later steps use
// again as dir.Path("player"). The request is taken by value, so filling in out/ for an empty
// directory does not change the caller's copy, which may be reused for the next run.
Made MakeCommand(const TempDir& dir, MakeRequest request, bool force = false) {
  WriteBytes(dir.Path("player"), FakePlayerTemplate());
  if (request.dir.empty()) request.dir = dir.Path("out");
  std::ostringstream out, err;
  Made made;
  made.code = RunMakeCommand(request, dir.Path("player"), force, out, err);
  made.out = out.str();
  made.err = err.str();
  return made;
}

// A folder of pictures of several kinds, a hidden one, a file that is no picture and a folder
// inside, and one picture outside it.
void WritePictures(const TempDir& dir) {
  // Creates pics as well as the folder inside it, so it must come before the pictures are written.
  std::filesystem::create_directories(dir.Path("pics/inner"));
  // The three names tell name order from byte order: by bytes B2.png would come first, ahead of
  // a.gif, while name order gives a.gif, B2.png, b10.jpg.
  WriteBytes(dir.Path("pics/b10.jpg"), Encode(DrawDisc(400, 300), Encoding::Jpeg));
  WriteBytes(dir.Path("pics/B2.png"), Encode(DrawDisc(300, 400), Encoding::PngRgb));
  WriteBytes(dir.Path("pics/a.gif"), Encode(DrawDisc(200, 200), Encoding::Gif));
  // This picture and the one in inner/ are valid, so only where they are and what they are called
  // can keep them out of the show.
  WriteBytes(dir.Path("pics/.hidden.png"), Encode(DrawDisc(100, 100), Encoding::PngRgb));
  WriteBytes(dir.Path("pics/inner/c.png"), Encode(DrawDisc(100, 100), Encoding::PngRgb));
  WriteText(dir.Path("pics/notes.txt"), "not a picture\n");
  WriteBytes(dir.Path("extra.webp"), Encode(DrawDisc(320, 240), Encoding::WebpLossy));
}

TEST(FolderShow, TheFoldersPicturesInNameOrderAndAManifestThatMakesTheShowAgain) {
  TempDir dir;
  WritePictures(dir);
  MakeRequest request;
  request.inputs = {dir.Path("pics"), dir.Path("extra.webp")};
  request.name = "FOLDER";
  request.duration = 2.5;
  request.effect = "cycle";
  Made made = MakeCommand(dir, request);
  ASSERT_EQ(made.code, kExitOk) << made.err;
  // Only notes.txt is counted. The hidden picture and the inner folder are left out without a
  // word, or the number would be higher.
  EXPECT_EQ(made.err, "pictavo: note: 1 file that is no picture was left out\n");
  EXPECT_EQ(Listing(dir.Path("out")), (std::vector<std::string>{"FOLDER", "FOLDER.exe", "FOLDER.toml"}));
  const std::vector<uint8_t> show = ReadBytes(dir.Path("out/FOLDER.exe"));

  // The manifest names the pictures from where it lies, in name order.
  const std::vector<uint8_t> text = ReadBytes(dir.Path("out/FOLDER.toml"));
  Manifest manifest;
  std::string error;
  ASSERT_TRUE(ParseManifest(std::string(text.begin(), text.end()), "FOLDER.toml", &manifest, &error)) << error;
  std::vector<std::string> images;
  for (const ManifestSlide& s : manifest.slides) images.push_back(s.image);
  // The manifest lies in out/, a sibling of pics/, so each path climbs one level first. Absolute
  // paths, or paths relative to the working directory, would fail here.
  EXPECT_EQ(images, (std::vector<std::string>{"../pics/a.gif", "../pics/B2.png", "../pics/b10.jpg", "../extra.webp"}));

  ShowInspection info = InspectShow(show);
  ASSERT_EQ(info.slides.size(), 4u);
  // With "cycle" the slide at index i takes effect number i, both coming in and going out, so the
  // third slide has effect 2 twice.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(SlideInEffect(info.slides[i].record), int(i)) << i;
    EXPECT_EQ(SlideOutEffect(info.slides[i].record), int(i)) << i;
    EXPECT_NEAR(manifest.slides[i].duration, 2.5, 1e-9);
  }

  // Made again from its manifest, the show is the same to the byte.
  std::ostringstream out, err;
  // The output goes to a different directory from the manifest's, so the pictures are found only
  // if their paths are resolved from where the manifest lies.
  ASSERT_EQ(RunMake(dir.Path("out/FOLDER.toml"), dir.Path("again"), dir.Path("player"), false, out, err), kExitOk)
      << err.str();
  EXPECT_TRUE(ReadBytes(dir.Path("again/FOLDER.exe")) == show);

  // Random effects are drawn the same way each time, and never twice in a row.
  request.effect = "random";
  // Each run gets a directory of its own, because without force the second would be refused for
  // finding the first one's files.
  request.dir = dir.Path("random1");
  ASSERT_EQ(MakeCommand(dir, request).code, kExitOk);
  request.dir = dir.Path("random2");
  ASSERT_EQ(MakeCommand(dir, request).code, kExitOk);
  const std::vector<uint8_t> random = ReadBytes(dir.Path("random1/FOLDER.exe"));
  // Equal bytes mean the draw depends on nothing that changes between runs, such as the clock.
  EXPECT_TRUE(random == ReadBytes(dir.Path("random2/FOLDER.exe")));
  ShowInspection drawn = InspectShow(random);
  for (size_t i = 1; i < drawn.slides.size(); ++i)
    EXPECT_NE(SlideInEffect(drawn.slides[i].record), SlideInEffect(drawn.slides[i - 1].record)) << i;
}

// All the refusals share one directory and the default out/, so a case that wrongly wrote
// something would make the ones after it fail as well.
TEST(FolderShow, RefusesInOneLineAndWritesNothing) {
  TempDir dir;
  WritePictures(dir);
  std::filesystem::create_directories(dir.Path("empty"));
  WriteText(dir.Path("empty/readme.txt"), "nothing here\n");
  std::filesystem::create_directories(dir.Path("many"));
  const std::vector<uint8_t> small = Encode(DrawDisc(8, 8), Encoding::PngRgb);
  // One picture more than the 70 a show holds, named 0.png to 70.png. They share the same bytes,
  // since only their number matters.
  for (int i = 0; i < 71; ++i) WriteBytes(dir.Path("many/" + std::to_string(i) + ".png"), small);
  WriteText(dir.Path("show.toml"), "name = \"PICS\"\n[[slides]]\nimage = \"extra.webp\"\n");
  // One refused request. The says text is a part of the message and not the whole line, so a row
  // pins down only what matters to it.
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    std::optional<std::string> name, effect;
    std::optional<double> duration;
    int code;
    std::string says;
  };
  const std::string pics = dir.Path("pics"), extra = dir.Path("extra.webp");
  // Options that are wrong or missing give kExitUsage, while inputs that cannot be made into a
  // show give kExitBadInput. Apart from the case with no name, the bad inputs come with a valid
  // name, so the input is what gets refused.
  const Case cases[] = {
      {"NoName", {pics}, std::nullopt, std::nullopt, std::nullopt, kExitUsage, "--name NAME is needed"},
      {"LongName", {pics}, "TOOLONGNAME", std::nullopt, std::nullopt, kExitUsage, "--name: "},
      {"UnknownEffect", {pics}, "PICS", "Spin", std::nullopt, kExitUsage, "--effect: \"Spin\" is none of Cut, "},
      {"NoDuration", {pics}, "PICS", std::nullopt, 0.0, kExitUsage, "--duration: "},
      {"NoPictures",
       {dir.Path("empty")},
       "PICS",
       std::nullopt,
       std::nullopt,
       kExitBadInput,
       dir.Path("empty") + ": no pictures pictavo can read"},
      {"NotAPicture",
       {extra, dir.Path("pics/notes.txt")},
       "PICS",
       std::nullopt,
       std::nullopt,
       kExitBadInput,
       dir.Path("pics/notes.txt") + ": not a picture pictavo can read"},
      {"Missing",
       {pics, dir.Path("gone.jpg")},
       "PICS",
       std::nullopt,
       std::nullopt,
       kExitBadInput,
       dir.Path("gone.jpg") + ": no such file or folder"},
      {"TooMany",
       {dir.Path("many")},
       "PICS",
       std::nullopt,
       std::nullopt,
       kExitBadInput,
       "71 pictures, more than the 70 slides a show holds"},
      {"ManifestWithName",
       {dir.Path("show.toml")},
       "PICS",
       std::nullopt,
       std::nullopt,
       kExitUsage,
       "--name, --duration and --effect are for pictures and folders"},
  };
  for (const Case& c : cases) {
    MakeRequest request;
    request.inputs = c.inputs;
    request.name = c.name;
    request.effect = c.effect;
    request.duration = c.duration;
    Made made = MakeCommand(dir, request);
    EXPECT_EQ(made.code, c.code) << c.label << ": " << made.err;
    EXPECT_NE(made.err.find(c.says), std::string::npos) << c.label << ": " << made.err;
    // rfind with position 0 can match only at the start, so this tests that the line begins with
    // the program's name.
    EXPECT_EQ(made.err.rfind("pictavo", 0), 0u) << c.label << ": " << made.err;
    // Exactly one newline: a second message, or a note printed ahead of the refusal, would raise
    // the count.
    EXPECT_EQ(std::count(made.err.begin(), made.err.end(), '\n'), 1) << c.label << ": " << made.err;
    // Not even an empty output directory may be left, so the refusal has to come before the
    // directory is created.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out"))) << c.label;
  }
  // A manifest alone is made as a manifest.
  MakeRequest request;
  // Must follow the loop, since this run succeeds and creates the out/ whose absence every case
  // above checks. The name PICS comes from the manifest, as the request gives none.
  request.inputs = {dir.Path("show.toml")};
  Made made = MakeCommand(dir, request);
  EXPECT_EQ(made.code, kExitOk) << made.err;
  EXPECT_TRUE(std::filesystem::exists(dir.Path("out/PICS.exe")));
  // Unlike a show made from a folder, this one has a manifest already, so no second one is written
  // beside it.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out/PICS.toml")));
}

}  // namespace
