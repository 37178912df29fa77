// Renders through the studio: pictavo render of the saved show, its progress and its end as
// server-sent events, and a failure told in its own line.
#include <filesystem>

#include "tests/tools/studio_fixture.h"
#include "tests/tools/tools_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_test;

// Drives renders through the studio's HTTP interface, with the real pictavo program doing the
// work. SetUp starts the studio on two pictures, Save stores a short show called CLIP, and a post
// to /api/render then answers with a job. Events follows that job to its end, so the tests look at
// the output file only after it returns. Save has to come first, because a render without a saved
// show is refused.
class StudioRender : public StudioTest {
 protected:
  void SetUp() override {
    StudioTest::SetUp();
    fs::create_directories(dir_.Path("pictures"));
    tools_test::WriteBytes(dir_.Path("pictures/a.png"), tools_test::FixturePng(1));
    tools_test::WriteBytes(dir_.Path("pictures/b.png"), tools_test::FixturePng(2));
    const char* build = std::getenv("PICTAVO_BUILD_DIR");
    tools::studio::StudioOptions options;
    // The studio lives in the test binary here, so it is told which program to run; without
    // PICTAVO_BUILD_DIR the path is taken from the current folder.
    options.program = std::string(build ? build : ".") + "/tools/pictavo";
    StartStudio(options);
  }
  void Save() {
    // Two slides of half a second with cuts between them keep the renders short.
    const json show = {{"name", "CLIP"},
                       {"slides",
                        {{{"image", "pictures/a.png"}, {"duration", 0.5}, {"in", "Cut"}, {"out", "Cut"}},
                         {{"image", "pictures/b.png"}, {"duration", 0.5}, {"in", "Cut"}, {"out", "Cut"}}}}};
    ASSERT_TRUE(JsonOf(Post("/api/save", show)).contains("files"));
  }
  // The events of the job until the stream ends.
  std::string Events(const std::string& job) {
    httplib::Client client("127.0.0.1", port_);
    // The limit is on the wait for more data, which can be long while a render works.
    client.set_read_timeout(300, 0);
    std::string text;
    // Returning true keeps the stream open, so Get blocks until the server closes it and text then
    // holds all the events received.
    client.Get("/api/render/" + job + "/events", Pass(), [&](const char* data, size_t n) {
      text.append(data, n);
      return true;
    });
    return text;
  }
};

TEST_F(StudioRender, TheSavedShowIsRenderedWithItsProgressAndItsEnd) {
  // Must stay ahead of Save, which would make the same request succeed.
  EXPECT_EQ(Post("/api/render", json{{"format", "gif"}})->status, 422) << "nothing saved yet";
  Save();
  json started = JsonOf(Post("/api/render", json{{"format", "gif"}}), 202);
  ASSERT_EQ(started["output"], "CLIP.gif");
  const std::string events = Events(started["job"]);
  EXPECT_NE(events.find("event: progress\ndata: {\"fraction\":"), std::string::npos) << events;
  EXPECT_NE(events.find("event: done\ndata: {\"ok\":true,\"output\":\"CLIP.gif\"}"), std::string::npos) << events;
  const std::vector<uint8_t> gif = tools_test::ReadBytes(dir_.Path("CLIP.gif"));
  ASSERT_GE(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
  // With the show saved, only the format can be the reason for this refusal.
  EXPECT_EQ(Post("/api/render", json{{"format", "avi"}})->status, 422);
  EXPECT_EQ(Get("/api/render/99/events")->status, 404);
}

TEST_F(StudioRender, ARenderReplacesOnlyWhatThisStudioRendered) {
  Save();
  // A video the user has, and a folder of the name, are kept.
  tools_test::WriteText(dir_.Path("CLIP.gif"), "the user's own animation\n");
  // A folder takes the place of the mp4, so each of the two formats meets a different obstacle.
  fs::create_directories(dir_.Path("CLIP.mp4"));
  const struct {
    const char* format;
    const char* says;
  } refused[] = {{"gif", "exists already"}, {"mp4", "is a folder"}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.format);
    json refusal = JsonOf(Post("/api/render", json{{"format", c.format}}), 422);
    const std::string message = refusal["errors"][0]["message"];
    EXPECT_NE(message.find(dir_.Path(std::string("CLIP.") + c.format) + " " + c.says), std::string::npos) << message;
  }
  const std::vector<uint8_t> kept = tools_test::ReadBytes(dir_.Path("CLIP.gif"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's own animation\n");
  EXPECT_TRUE(fs::is_directory(dir_.Path("CLIP.mp4")));
  // Once gone, the studio renders the file, and may render it again over its own.
  fs::remove(dir_.Path("CLIP.gif"));
  // The first round finds the name free and the second finds the studio's own file. Events returns
  // only when the job is over, so the rounds do not overlap.
  for (int round = 0; round < 2; ++round) {
    json started = JsonOf(Post("/api/render", json{{"format", "gif"}}), 202);
    EXPECT_NE(Events(started["job"]).find("\"ok\":true"), std::string::npos) << round;
  }
  const std::vector<uint8_t> gif = tools_test::ReadBytes(dir_.Path("CLIP.gif"));
  ASSERT_GE(gif.size(), 6u);
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
}

TEST_F(StudioRender, AFailedRenderEndsWithTheLineRenderPrinted) {
  Save();
  // Spoiled after the save, so that the request is still accepted with 202 and the failure arrives
  // through the events.
  tools_test::WriteText(dir_.Path("CLIP.exe"), "no show any more\n");
  json started = JsonOf(Post("/api/render", json{{"format", "mp4"}}), 202);
  const std::string events = Events(started["job"]);
  const size_t done = events.find("event: done\ndata: ");
  ASSERT_NE(done, std::string::npos) << events;
  // "event: done\ndata: " is 18 characters long, so the JSON starts at done + 18 and runs up to
  // the next line break; with done at 100 it starts at 118.
  json end = json::parse(events.substr(done + 18, events.find('\n', done + 18) - done - 18));
  EXPECT_EQ(end["ok"], false);
  EXPECT_NE(end["message"].get<std::string>().find("CLIP.exe"), std::string::npos) << end;
  // A failed render leaves no output under the final name.
  EXPECT_FALSE(fs::exists(dir_.Path("CLIP.mp4")));
}

}  // namespace
