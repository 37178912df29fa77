// What a save may replace: NAME.exe and its player NAME only where they are absent or still
// what this folder's studio wrote; an original show of that name, or the studio's own file
// written over since, is kept and named in the refusal, unless the studio runs with --force.
#include <filesystem>

#include "tests/tools/picture_files.h"
#include "tests/tools/studio_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/studio/studio_outputs.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_test;

class StudioOutputs : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    fs::create_directories(dir_.Path("pictures"));
    tools_test::WriteBytes(dir_.Path("pictures/a.png"), tools_test::FixturePng(1));
  }
  const json show_ = {{"name", "TRIP"}, {"slides", {{{"image", "pictures/a.png"}, {"duration", 2.0}}}}};
};

TEST_F(StudioOutputs, ASaveReplacesOnlyWhatThisStudioWrote) {
  struct Case {
    const char* what;
    const char* file;    // put in the way before the save, or written over after the first
    bool after_save;     // the file is written over the studio's own
    bool force;
    bool saved;
  };
  const Case cases[] = {
      {"an original show of the name", "TRIP.exe", false, false, false},
      {"a program of the player's name", "TRIP", false, false, false},
      {"the studio's show written over", "TRIP.exe", true, false, false},
      {"the studio's player written over", "TRIP", true, false, false},
      {"an original show, with --force", "TRIP.exe", false, true, true},
      {"nothing in the way", nullptr, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"TRIP.exe", "TRIP", "show.toml", tools::studio::kOutputsFileName})
      fs::remove(dir_.Path(name));
    tools::studio::StudioOptions options;
    options.force = c.force;
    StartStudio(options);
    const std::string original = "not the studio's file\n";
    if (c.file && !c.after_save) tools_test::WriteText(dir_.Path(c.file), original);
    if (c.after_save) {
      ASSERT_EQ(Post("/api/save", show_)->status, 200);
      tools_test::WriteText(dir_.Path(c.file), original);
    }
    httplib::Result second = Post("/api/save", show_);
    ASSERT_TRUE(second);
    if (c.saved) {
      EXPECT_EQ(second->status, 200) << second->body;
      // Saved once by the studio, the files are its own to replace again.
      EXPECT_EQ(Post("/api/save", show_)->status, 200);
      EXPECT_NE(tools_test::ReadBytes(dir_.Path("TRIP.exe")).size(), original.size());
    } else {
      json refusal = JsonOf(second, 422);
      ASSERT_EQ(refusal["errors"].size(), 1u) << refusal;
      EXPECT_TRUE(refusal["errors"][0]["slide"].is_null());
      EXPECT_EQ(refusal["errors"][0]["field"], "name");
      const std::string message = refusal["errors"][0]["message"];
      EXPECT_NE(message.find(dir_.Path(c.file) + " exists already"), std::string::npos) << message;
      EXPECT_NE(message.find("--force"), std::string::npos) << message;
      const std::vector<uint8_t> kept = tools_test::ReadBytes(dir_.Path(c.file));
      EXPECT_EQ(std::string(kept.begin(), kept.end()), original);
    }
    StopStudio();
  }
}

TEST_F(StudioOutputs, AFolderOfTheNameIsRefusedEvenWithForce) {
  fs::create_directories(dir_.Path("TRIP.exe"));
  tools::studio::StudioOptions options;
  options.force = true;
  StartStudio(options);
  json refusal = JsonOf(Post("/api/save", show_), 422);
  EXPECT_EQ(refusal["errors"][0]["field"], "name");
  EXPECT_NE(refusal["errors"][0]["message"].get<std::string>().find("is a folder"), std::string::npos) << refusal;
  EXPECT_TRUE(fs::is_directory(dir_.Path("TRIP.exe")));
}

TEST_F(StudioOutputs, TheNoteOfWhatWasWrittenIsNotServed) {
  StartStudio();
  ASSERT_EQ(Post("/api/save", show_)->status, 200);
  ASSERT_TRUE(fs::exists(dir_.Path(tools::studio::kOutputsFileName)));
  EXPECT_EQ(Get(std::string("/files/") + tools::studio::kOutputsFileName)->status, 404);
}

}  // namespace
