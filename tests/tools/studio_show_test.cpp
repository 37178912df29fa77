// The show through the studio: the state of a new and of a saved folder, checks refused in the
// words pictavo make prints, a save that pictavo info and pictavo make agree with, an extracted
// show saved unchanged, and the autosave of unsaved work.
#include <filesystem>
#include <sstream>

#include "authoring/demo_show.h"
#include "display/transitions.h"
#include "tests/tools/picture_files.h"
#include "tests/tools/studio_fixture.h"
#include "tests/tools/tools_fixture.h"
#include "tools/extract_command.h"
#include "tools/info_command.h"
#include "tools/make_command.h"
#include "tools/studio/studio_show.h"

namespace {

namespace fs = std::filesystem;
using namespace studio_test;

// Drives the studio's routes against a scratch folder and holds the answers against what the make,
// info and extract tools do with the same show. Files a test wants the studio to find at its start
// are written into dir_ first; then StartStudio runs, and the requests and the folder's contents
// are checked. A show travels as one JSON object, a name and an array of slides, so the object a
// test sends can be compared directly with what the state route gives back. MakeSays supplies the
// expected wording of a refusal by running make on the same show, and Nominal the expected length
// of an effect.
class StudioShow : public StudioTest {
 protected:
  // Three photographs uploaded as the page adds them; their stored names.
  std::vector<std::string> UploadPhotographs() {
    std::vector<std::string> images;
    // The widths differ, so the three pictures differ in content, while the upload name stays the
    // same. The stored names must therefore be told apart by the studio, and callers use the
    // returned names, in upload order.
    for (uint32_t width : {640u, 480u, 1000u})
      images.push_back(
          Upload("photo.jpg", tools_test::Encode(tools_test::DrawDisc(width, 400), tools_test::Encoding::Jpeg)));
    return images;
  }
  // The line pictavo make prints for the show written as show.toml in a folder of its own.
  std::string MakeSays(const json& show) {
    // The pictures are not copied into this folder. A show refused for one bad field therefore
    // gives the expected line only if that fault is reported ahead of a picture that is not there.
    test_support::TempDir folder("studio-make");
    tools_test::WriteText(folder.Path("show.toml"), tools::studio::ShowToml(show));
    // Make runs from inside the folder so that the manifest can be given as plain show.toml, which
    // keeps the scratch path out of the argument.
    test_support::CurrentDirectory here(folder.path);
    std::ostringstream out, err;
    tools::RunMake("show.toml", "out", page_.Path("player"), false, out, err);
    std::string line = err.str();
    // Without a line break find gives npos and the whole text is returned; if make printed nothing
    // the result is empty.
    return line.substr(0, line.find('\n'));
  }
};

// Turns the effect table's nanoseconds into the seconds that the JSON uses: 1500000000 ns becomes
// 1.5.
double Nominal(int effect) { return double(EffectNominalNs(effect)) / 1e9; }

TEST_F(StudioShow, ANewFolderIsAnEmptyShowWithTheEffectsChoicesAndLimits) {
  StartStudio();
  json state = JsonOf(Get("/api/state"));
  // An empty folder still yields a complete show object, with a default name and an empty array,
  // so the page needs no special case for a missing show.toml.
  EXPECT_EQ(state["show"], (json{{"name", "SHOW"}, {"slides", json::array()}}));
  EXPECT_TRUE(state["autosave"].is_null());
  // lexically_normal works on the text of the path alone and follows no symbolic links, so the
  // expected path is the folder as it was given, tidied.
  EXPECT_EQ(state["dir"], fs::path(dir_.path).lexically_normal().string());
  ASSERT_EQ(state["effects"].size(), size_t(kEffectCount));
  // The list is indexed by effect number: entry 10 must carry number 10, or a page that looks up
  // an effect by its position would show the wrong one.
  EXPECT_EQ(state["effects"][10], (json{{"number", 10}, {"name", "Interleave13"}, {"seconds", Nominal(10)}}));
  EXPECT_EQ(state["choices"]["fit"], (json{"contain", "cover", "stretch"}));
  EXPECT_EQ(state["limits"], (json{{"slides", 70}, {"upload_bytes", 268435456}}));
}

TEST_F(StudioShow, AFolderOfPicturesStartsAsTheShowMakeMakesOfIt) {
  // The names tell orderings apart. Plain text order would put b10.png before b9.png, since '1'
  // sorts before '9'; the expected order compares 9 and 10 as numbers. The same picture is used
  // for all three, so content cannot influence the order.
  for (const char* name : {"b10.png", "b9.png", "A.png"})
    tools_test::WriteBytes(dir_.Path(name), tools_test::FixturePng(1));
  tools_test::WriteText(dir_.Path("notes.txt"), "not a picture\n");
  StartStudio();
  json show = JsonOf(Get("/api/state"))["show"];
  ASSERT_EQ(show["slides"].size(), 3u) << show;
  std::vector<std::string> images;
  for (const json& slide : show["slides"]) images.push_back(slide["image"]);
  EXPECT_EQ(images, (std::vector<std::string>{"A.png", "b9.png", "b10.png"}));
  EXPECT_EQ(show["slides"][0]["duration"], 3.0);
  // The show proposed for the folder must pass the check as it stands, with one start time per
  // slide.
  EXPECT_EQ(JsonOf(Post("/api/check", show))["starts"].size(), 3u);
}

TEST_F(StudioShow, WhatIsSetIsCheckedSavedAndBuiltAsMakeBuildsIt) {
  StartStudio();
  const std::vector<std::string> images = UploadPhotographs();
  // The later tests' slides depend on these names: a repeated upload name gets -2, then -3, ahead
  // of the extension, and the earlier file keeps its own.
  ASSERT_EQ(images, (std::vector<std::string>{"pictures/photo.jpg", "pictures/photo-2.jpg", "pictures/photo-3.jpg"}));
  // The third picture first, a changed effect and duration, the first two joined directly.
  json show = {{"name", "SUNSET"},
               {"slides",
                {{{"image", images[2]}, {"name", "LAST"}, {"in", "BoxIn"}, {"duration", 2.5}},
                 {{"image", images[0]}, {"name", "FIRST"}, {"out", "Cut"}, {"direct", true}, {"fit", "cover"}},
                 {{"image", images[1]}, {"description", "the disc once more"}, {"options", "F"}}}}};
  json times = JsonOf(Post("/api/check", show));
  // The length of the effect that stands in wherever a slide names none: here the out-effect of
  // the first slide, the in-effect of the second and the out-effect of the third.
  const double in = Nominal(Effect::Interleave13);
  // First slide: BoxIn, its own 2.5 seconds, then the default out-effect. This sum is also where
  // the second slide starts.
  const double first = Nominal(Effect::BoxIn) + 2.5 + in;
  // Second slide: the default in-effect, the default 3 seconds, then Cut. Its direct flag acts on
  // the change that follows it, so it still has an in-effect of its own.
  const double second = in + 3 + Nominal(Effect::Cut);
  // The third slide adds its default 3 seconds and an out-effect but no in-effect, because the
  // slide before it is direct. The sums are floating point, hence the small tolerance.
  EXPECT_NEAR(times["seconds"].get<double>(), first + second + 3 + in, 1e-9);
  ASSERT_EQ(times["starts"].size(), 3u);
  EXPECT_NEAR(times["starts"][1].get<double>(), first, 1e-9);
  EXPECT_NEAR(times["starts"][2].get<double>(), first + second, 1e-9);
  // Each slide's own time begins after its in-effect; after a direct change there is none.
  ASSERT_EQ(times["shows"].size(), 3u);
  EXPECT_NEAR(times["shows"][0].get<double>(), Nominal(Effect::BoxIn), 1e-9);
  EXPECT_NEAR(times["shows"][1].get<double>(), first + in, 1e-9);
  EXPECT_NEAR(times["shows"][2].get<double>(), first + second, 1e-9);

  json saved = JsonOf(Post("/api/save", show));
  // JSON arrays compare in order, so this fixes the order of the files as well as their names. The
  // built files take the name of the show.
  EXPECT_EQ(saved["files"], (json{"show.toml", "SUNSET.exe", "SUNSET"}));
  json state = JsonOf(Get("/api/state"));
  // The loop runs over the keys that were sent, so fields the studio adds to a slide, such as
  // defaults, do not make the comparison fail.
  for (size_t i = 0; i < 3; ++i)
    for (auto& [key, value] : show["slides"][i].items()) EXPECT_EQ(state["show"]["slides"][i][key], value) << key;

  std::ostringstream info, err;
  // The built file is read back through the info tool, which shows that the values reached the
  // file itself and not just the manifest.
  ASSERT_EQ(tools::RunInfo(dir_.Path("SUNSET.exe"), true, false, info, err), 0) << err.str();
  json listed = json::parse(info.str());
  ASSERT_EQ(listed["slide_count"], 3);
  EXPECT_EQ(listed["slides"][0]["name"], "LAST");
  EXPECT_EQ(listed["slides"][0]["in_effect_name"], "BoxIn");
  EXPECT_EQ(listed["slides"][0]["duration"], 2.5);
  EXPECT_EQ(listed["slides"][1]["direct"], true);
  EXPECT_EQ(listed["slides"][1]["out_effect_name"], "Cut");
  EXPECT_EQ(listed["slides"][2]["options"], "F");
  EXPECT_EQ(listed["slides"][2]["description"], "the disc once more");

  // make of the saved show.toml builds the same file.
  std::ostringstream out;
  ASSERT_EQ(tools::RunMake(dir_.Path("show.toml"), dir_.Path("made"), page_.Path("player"), false, out, err), 0)
      << err.str();
  // Equal bytes mean that the studio's save and a later make of its manifest lead to the same
  // build, and that show.toml lost nothing the build depends on.
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("made/SUNSET.exe")), tools_test::ReadBytes(dir_.Path("SUNSET.exe")));
}

TEST_F(StudioShow, RefusalsNameTheSlideAndFieldInTheLineMakePrints) {
  fs::create_directories(dir_.Path("pictures"));
  tools_test::WriteBytes(dir_.Path("pictures/a.png"), tools_test::FixturePng(1));
  StartStudio();
  const json good = {{"image", "pictures/a.png"}};
  // Copies the good slide and sets one key, so that a case built with it has a single fault and
  // the expected error cannot be hidden by another.
  auto with = [&](const std::string& key, const json& value) {
    json slide = good;
    slide[key] = value;
    return slide;
  };
  struct Case {
    const char* what;
    json show;
    // The slide counts from 0 and is null when the fault belongs to the whole show; the field is
    // null when no known field can be named. Both are json so that they can hold null.
    json slide, field;
  };
  // In this JSON library a braced list becomes an object when every element is a pair that begins
  // with a string, and an array otherwise. So {good} is an array of one slide, while {{"name",
  // "S"}, ...} is an object. Faults on slides 1 and 2 show that the reported index is the slide's
  // own and not a fixed 0.
  const Case cases[] = {
      {"a duration of 0", {{"name", "S"}, {"slides", {good, with("duration", 0)}}}, 1, "duration"},
      {"an unknown effect", {{"name", "S"}, {"slides", {with("in", "Sparkle")}}}, 0, "in"},
      {"a duration as text", {{"name", "S"}, {"slides", {with("duration", "long")}}}, 0, "duration"},
      {"an unknown fit", {{"name", "S"}, {"slides", {good, good, with("fit", "zoom")}}}, 2, "fit"},
      {"an option letter", {{"name", "S"}, {"slides", {with("options", "Q")}}}, 0, "options"},
      {"a name too long", {{"name", "FARTOOLONG"}, {"slides", {good}}}, nullptr, "name"},
      {"no slides", {{"name", "S"}, {"slides", json::array()}}, nullptr, "slides"},
      {"an unknown key", {{"name", "S"}, {"slides", {with("colour", "red")}}}, 0, nullptr},
      {"a slide without a picture", {{"name", "S"}, {"slides", {json::object()}}}, 0, "image"},
      {"a stale kept field",
       {{"name", "S"}, {"slides", {with("kept", {{"name_field", "41424300000000000000"}})}}},
       0,
       "kept.name_field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    json refused = JsonOf(Post("/api/check", c.show), 422);
    // Exactly one error is expected, and the lines below read element 0, so the test stops here if
    // the count differs.
    ASSERT_EQ(refused["errors"].size(), 1u) << refused;
    const json& e = refused["errors"][0];
    EXPECT_EQ(e["slide"], c.slide);
    EXPECT_EQ(e["field"], c.field);
    // The whole line must match, not a part of it, so a change to make's wording has to reach the
    // studio as well.
    EXPECT_EQ(e["message"], MakeSays(c.show));
    // A save applies the same rules as a check. The look for show.toml after the loop then covers
    // all the cases at once.
    EXPECT_EQ(Post("/api/save", c.show)->status, 422);
  }
  EXPECT_FALSE(fs::exists(dir_.Path("show.toml")));
}

TEST_F(StudioShow, ABodyThatIsNoShowIsRefusedInOneMessage) {
  StartStudio();
  // This body is well-formed JSON with 100000 nested arrays, a depth at which code that recurses
  // per level could run out of stack. The nesting sits inside slide 0, yet the error is expected
  // to name no slide: the body is refused as a whole.
  const std::string deep =
      R"({"name": "S", "slides": [{"image": )" + std::string(100000, '[') + std::string(100000, ']') + "}]}";
  for (const std::string& body : {std::string("{\"name\": "), std::string("[1, 2]"), std::string("\"SHOW\""), deep}) {
    // Shortens the trace, as the deep body is over 200000 characters long.
    SCOPED_TRACE(body.substr(0, 20));
    // Autosave is among the routes: it accepts a show that breaks the rules, but not a body that
    // is no show at all.
    for (const char* route : {"/api/check", "/api/save", "/api/preview", "/api/thumbnail", "/api/autosave"}) {
      json refused = JsonOf(Post(route, body, Pass()), 422);
      ASSERT_EQ(refused["errors"].size(), 1u) << route;
      EXPECT_TRUE(refused["errors"][0]["slide"].is_null());
    }
  }
  // The lock file belongs to the running studio. Nothing else may appear, so no route left a
  // manifest or an autosave behind.
  EXPECT_EQ(tools_test::Listing(dir_.path), std::vector<std::string>{".pictavo-studio.lock"});
}

TEST_F(StudioShow, PicturesOutsideTheFolderAreRefused) {
  tools_test::WriteBytes(outside_.Path("b.png"), tools_test::FixturePng(2));
  // The link has a plain name inside the folder, so the name alone does not give it away; the link
  // has to be followed to see that the picture lies elsewhere.
  fs::create_symlink(outside_.Path("b.png"), dir_.Path("b.png"));
  StartStudio();
  // Three ways to the same file: an absolute path, a relative path that climbs out of the folder,
  // and the link. The second reaches the file when both scratch folders share a parent. The
  // picture itself is a valid PNG.
  for (const std::string& image :
       {outside_.Path("b.png"), "../" + fs::path(outside_.path).filename().string() + "/b.png", std::string("b.png")}) {
    SCOPED_TRACE(image);
    json show = {{"name", "S"}, {"slides", {{{"image", image}}}}};
    json refused = JsonOf(Post("/api/thumbnail", json{{"show", show}, {"slide", 0}}), 422);
    EXPECT_EQ(refused["errors"][0]["field"], "image");
    EXPECT_EQ(refused["errors"][0]["slide"], 0);
  }
}

// Decodes base64 made of the standard digits, with or without padding; other characters are not
// handled, so the text must hold none. Used to compare pictures sent inside JSON with raw ones.
std::string FromBase64(const std::string& text) {
  static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | uint32_t(kDigits.find(c));
    // Each digit adds 6 bits, and a byte is taken from the top as soon as 8 are waiting. For
    // "TWE=", T and W give 12 bits, so 'M' comes out and 4 stay; E makes 10, 'a' comes out and the
    // last 2 are dropped at '='. At most 12 low bits matter, so older bits shifted out of the 32
    // do no harm.
    if ((count += 6) >= 8) out += char(bits >> (count -= 8) & 0xFF);
  }
  return out;
}

TEST_F(StudioShow, ABatchOfThumbnailsIsEachSlidesOwnAndARefusalStaysWithItsRequest) {
  StartStudio();
  const std::vector<std::string> images = UploadPhotographs();
  const json show = {{"name", "BATCH"},
                     {"slides", {{{"image", images[0]}}, {{"image", images[1]}, {"fit", "cover"}}, {{"image", images[2]}}}}};
  json requests = json::array();
  for (int i = 0; i < 3; ++i) requests.push_back({{"show", show}, {"slide", i}});
  json bad_show = show;
  // The fault is put into a copy, so the first three requests still carry the good show.
  bad_show["slides"][1]["duration"] = 0;
  requests.push_back({{"show", bad_show}, {"slide", 1}});
  // One past the last slide. The request counts from 0 and the message from 1, which is why slide
  // 3 is reported as "no slide 4".
  requests.push_back({{"show", show}, {"slide", 3}});
  requests.push_back("no request");
  const json answer = JsonOf(Post("/api/thumbnails", json{{"requests", requests}}));
  // Answers are matched to requests by position, so a refused request must keep its place in the
  // array.
  ASSERT_EQ(answer["thumbnails"].size(), requests.size()) << answer;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    httplib::Result alone = Post("/api/thumbnail", requests[i]);
    ASSERT_TRUE(alone && alone->status == 200);
    ASSERT_TRUE(answer["thumbnails"][i].contains("png")) << answer["thumbnails"][i];
    // The single route sends the PNG as its body, the batch as base64 text; decoded, they must be
    // the same bytes.
    EXPECT_EQ(FromBase64(answer["thumbnails"][i]["png"]), alone->body);
  }
  const struct {
    size_t at;
    const char* says;
  } refusals[] = {{3, "field \"duration\""}, {4, "no slide 4"}, {5, "a thumbnail request is"}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.at);
    const json& errors = answer["thumbnails"][r.at]["errors"];
    ASSERT_EQ(errors.size(), 1u) << answer["thumbnails"][r.at];
    EXPECT_NE(errors[0]["message"].get<std::string>().find(r.says), std::string::npos) << errors;
  }
  // When requests is no array there are no single answers to carry errors, so the whole call is
  // refused with 422.
  EXPECT_EQ(Post("/api/thumbnails", json{{"requests", 3}})->status, 422);
}

TEST_F(StudioShow, AnExtractedShowSavedUnchangedRebuildsByteForByte) {
  std::vector<uint8_t> demo;
  std::string error;
  ASSERT_TRUE(authoring::BuildDemoShowFile(&demo, &error)) << error;
  tools_test::WriteBytes(outside_.Path("DEMO.exe"), demo);
  std::ostringstream out, err;
  ASSERT_EQ(tools::RunExtract(outside_.Path("DEMO.exe"), dir_.path, true, out, err), 0) << err.str();
  // Read before the studio saves, because the save writes to this same file.
  const std::vector<uint8_t> extracted = tools_test::ReadBytes(dir_.Path("show.toml"));
  StartStudio();
  json show = JsonOf(Get("/api/state"))["show"];
  json saved = JsonOf(Post("/api/save", show));
  ASSERT_TRUE(saved.contains("files"));
  const std::string name = show["name"];
  // The rebuilt file must equal the original in every byte, so whatever the extract step puts in
  // the manifest has to survive the trip through the page's JSON.
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path(name + ".exe")), demo);
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("show.toml")), extracted);
}

TEST_F(StudioShow, UnsavedWorkIsAutosavedOfferedAgainAndGoneOnceSaved) {
  fs::create_directories(dir_.Path("pictures"));
  tools_test::WriteBytes(dir_.Path("pictures/a.png"), tools_test::FixturePng(1));
  StartStudio();
  const json saved = {{"name", "KEEP"}, {"slides", {{{"image", "pictures/a.png"}, {"duration", 2.0}}}}};
  ASSERT_EQ(JsonOf(Post("/api/save", saved)).size(), 1u);
  // The bytes of the saved manifest, to show below that an autosave does not touch it.
  const std::vector<uint8_t> manifest = tools_test::ReadBytes(dir_.Path("show.toml"));
  // Unsaved work may break the rules: it is kept as it stands.
  const json unsaved = {{"name", "KEEP"}, {"slides", {{{"image", "pictures/a.png"}, {"duration", 0}}}}};
  EXPECT_EQ(Post("/api/autosave", unsaved)->status, 204);
  EXPECT_EQ(tools_test::ReadBytes(dir_.Path("show.toml")), manifest);
  // A restart drops what the studio held in memory, so the work offered again must have come from
  // the folder.
  StopStudio();

  StartStudio();
  json state = JsonOf(Get("/api/state"));
  EXPECT_EQ(state["autosave"], unsaved);
  // The two are kept apart: the show still comes from the saved manifest, with the unsaved work
  // beside it for the page to offer.
  EXPECT_EQ(state["show"]["slides"][0]["duration"], 2.0);
  EXPECT_EQ(Post("/api/autosave/discard", json::object())->status, 204);
  EXPECT_TRUE(JsonOf(Get("/api/state"))["autosave"].is_null());
  // The discard removed the first autosave, so another is made; checking that its file exists
  // gives meaning to its absence after the save.
  EXPECT_EQ(Post("/api/autosave", unsaved)->status, 204);
  ASSERT_TRUE(fs::exists(dir_.Path("show.toml~")));
  JsonOf(Post("/api/save", saved));
  EXPECT_FALSE(fs::exists(dir_.Path("show.toml~")));
}

}  // namespace
