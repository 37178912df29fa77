// The catalogue's records: one cycle's play time by the presentation loop's rules, the SHA-256
// against the published test vectors and sha256sum, the slides as the file holds them, copies
// pointing at the first place, and records read back from the scan's own lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "authoring/show_writer.h"
#include "display/transitions.h"
#include "inspect/catalogue.h"
#include "platform/machine_time.h"
#include "player/cycle_time.h"
#include "tests/tools/tools_fixture.h"
#include "tools/scan_command.h"

namespace {

using namespace tools_test;
namespace fs = std::filesystem;

constexpr double kTick = double(kPitDivisor) / double(kPitHz);

Real6 Seconds(double s) {
  Real6 r{};
  Real6FromDouble(s, &r);
  return r;
}

TEST(CycleTime, AWaitLastsTheFirstWholeTickThatReachesTheDuration) {
  struct Case {
    double seconds;
    int64_t ticks;
  } cases[] = {{0, 0},
               {-2, 0},
               {0.05, 1},
               {3, 55},
               {2.967, 54},
               {0.01, 1},
               // The clock's 18.2 is stored a hair above it in Real6, so a count of exactly 18.2
               // times the seconds falls just short and the wait takes one tick more.
               {1.0 / 18.2, 2},
               {3600, 65521}};
  for (const Case& c : cases) EXPECT_EQ(SlideWaitTicks(Seconds(c.seconds)), c.ticks) << c.seconds;
}

TEST(CycleTime, EveryWaitAndEveryChangeUpToTheStop) {
  auto slide = [](double seconds, int16_t out, int16_t in, bool direct, const char* options) {
    authoring::SlideEntry e = FixtureEntry(1, seconds);
    e.out_effect = out;
    e.in_effect = in;
    e.direct_flag = direct ? 1 : 0;
    e.options = options;
    SlideRecord r{};
    authoring::FillRecord(e, 0, 0, &r);
    return r;
  };
  const double fade = double(EffectNominalNs(Effect::PaletteFade)) * 1e-9;
  const double wipe = double(EffectNominalNs(Effect::WipeFromLeft)) * 1e-9;
  const double box = double(EffectNominalNs(Effect::BoxIn)) * 1e-9;
  ASSERT_GT(fade, 0);
  ASSERT_GT(wipe, 0);
  struct Case {
    const char* what;
    std::vector<SlideRecord> slides;
    double seconds;
  } cases[] = {
      {"cuts", {slide(3, 0, 0, false, ""), slide(3, 0, 0, true, "")}, 110 * kTick},
      // Slide 1 comes in by its in-effect; through black, a slide goes by its out-effect and the
      // next comes in by its own in-effect; the change back to slide 1 is the next cycle's.
      {"through black",
       {slide(3, Effect::WipeFromLeft, Effect::BoxIn, false, ""), slide(1, 0, Effect::PaletteFade, false, "")},
       box + 55 * kTick + wipe + fade + 19 * kTick},
      // A direct change brings the next picture by the out-effect alone.
      {"direct",
       {slide(3, Effect::WipeFromLeft, Effect::BoxIn, true, ""), slide(1, 0, Effect::PaletteFade, true, "")},
       box + 55 * kTick + wipe + 19 * kTick},
      // X ends the show at the end of its wait, without its change, after the stop's pause.
      {"stop",
       {slide(3, Effect::PaletteFade, 0, false, ""), slide(1, Effect::WipeFromLeft, 0, true, "FX"),
        slide(9, 0, 0, true, "")},
       55 * kTick + fade + 19 * kTick + 0.5},
      {"an effect that selects nothing", {slide(3, 40, -1, false, "")}, 55 * kTick},
      {"no slides", {}, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CycleSeconds(c.slides.data(), int(c.slides.size())), c.seconds, 1e-9) << c.what;
}

TEST(Catalogue, Sha256MatchesThePublishedVectors) {
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  EXPECT_EQ(inspect::Sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(inspect::Sha256Hex(bytes("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(inspect::Sha256Hex(bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(inspect::Sha256Hex(std::vector<uint8_t>(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Catalogue, PlayTimesReadAsMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"},
               {-3, "0:00"},
               {7.96, "0:08"},
               {59.4, "0:59"},
               {725, "12:05"},
               {3723, "1:02:03"},
               {1e300, "277777777:46:40"}};
  for (const Case& c : cases) EXPECT_EQ(inspect::PlayTimeText(c.seconds), c.text) << c.seconds;
}

// The output of a command run by the shell, without its last newline.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pipe) ::pclose(pipe);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

struct ScanFixture : ::testing::Test {
  TempDir dir;
  std::vector<uint8_t> show;
  ScanFixture() {
    authoring::SlideEntry first = FixtureEntry(1, 2.5), second = FixtureEntry(2, 4);
    first.name = "SUNRISE";
    first.description = "Caf\x82 by the sea";  // code page 437's e acute
    first.out_effect = Effect::WipeFromRight;
    second.in_effect = Effect::RandomRows;
    second.direct_flag = 1;
    show = authoring::BuildShowFile({first, second});
    fs::create_directories(dir.Path("tree/b"));
    WriteBytes(dir.Path("tree/a.exe"), show);
    WriteBytes(dir.Path("tree/b/COPY.BIN"), show);
    WriteBytes(dir.Path("tree/b/OTHER.EXE"), authoring::BuildShowFile({FixtureEntry(3)}));
    const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    ::utimensat(AT_FDCWD, dir.Path("tree/a.exe").c_str(), times, 0);
  }
  static constexpr time_t kStamp = 763467600;  // 1994-03-12T10:20:00Z
  std::vector<inspect::CatalogueRecord> Scan() {
    std::ostringstream out, err;
    EXPECT_EQ(tools::RunScan({{dir.Path("tree")}, true, false, 2}, out, err), tools::kExitOk);
    EXPECT_EQ(err.str(), "");
    std::vector<inspect::CatalogueRecord> records;
    std::string error;
    EXPECT_TRUE(inspect::RecordsFromNdjson(out.str(), &records, &error)) << error << "\n" << out.str();
    return records;
  }
};

TEST_F(ScanFixture, JsonRecordsHoldTheChecksumSlidesPlayTimeAndCopies) {
  std::vector<inspect::CatalogueRecord> records = Scan();
  ASSERT_EQ(records.size(), 3u);
  const inspect::CatalogueRecord& a = records[0];
  EXPECT_EQ(a.path, dir.Path("tree/a.exe"));
  EXPECT_FALSE(a.member);
  EXPECT_EQ(a.modified, kStamp);
  EXPECT_EQ(inspect::TimeStampText(*a.modified), "1994-03-12T10:20:00Z");
  EXPECT_EQ(a.size, show.size());
  EXPECT_EQ(a.sha256, Output("sha256sum " + dir.Path("tree/a.exe") + " | cut -c1-64"));
  EXPECT_EQ(a.slide_count, 2);
  ASSERT_EQ(a.slides.size(), 2u);
  EXPECT_EQ(a.slides[0].name, "SUNRISE");
  EXPECT_EQ(a.slides[0].description, "Caf\u00e9 by the sea");
  EXPECT_EQ(a.slides[0].duration, 2.5);
  EXPECT_EQ(a.slides[0].out_effect, "WipeFromRight");
  EXPECT_EQ(a.slides[1].in_effect, "RandomRows");
  EXPECT_FALSE(a.slides[0].direct);
  EXPECT_TRUE(a.slides[1].direct);
  // Slide 1 comes in by the default effect and waits 46 ticks for 2.5 s, leaves by its wipe
  // through black into slide 2's RandomRows, which waits 73 ticks for 4 s.
  const double changes = double(EffectNominalNs(Effect::WipeFromRight) + EffectNominalNs(Effect::RandomRows) +
                                EffectNominalNs(authoring::kDefaultEffect)) *
                         1e-9;
  EXPECT_NEAR(a.play_seconds, (46 + 73) * kTick + changes, 1e-9);
  EXPECT_TRUE(a.warnings.empty());
  EXPECT_FALSE(a.same_as);
  EXPECT_EQ(records[1].path, dir.Path("tree/b/COPY.BIN"));
  EXPECT_EQ(records[1].same_as, dir.Path("tree/a.exe"));
  EXPECT_EQ(records[1].sha256, a.sha256);
  EXPECT_FALSE(records[2].same_as);
  EXPECT_NE(records[2].sha256, a.sha256);
}

TEST_F(ScanFixture, ADamagedShowCarriesItsWarningsAndTheTableItsPlayTime) {
  std::vector<uint8_t> cut(show.begin(), show.end() - 100);
  WriteBytes(dir.Path("tree/a.exe"), cut);
  std::vector<inspect::CatalogueRecord> records = Scan();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_FALSE(records[0].warnings.empty());
  EXPECT_FALSE(records[1].same_as) << "a damaged file is no copy of the whole one";
  std::ostringstream table, err;
  EXPECT_EQ(tools::RunScan({{dir.Path("tree/b/OTHER.EXE")}, false, false, 1}, table, err), tools::kExitOk);
  EXPECT_EQ(table.str(), dir.Path("tree/b/OTHER.EXE") + "\t-\t1 slide\t0:04\twhole\n");
}

TEST(Catalogue, RecordsReadBackAndBadLinesAreNamed) {
  inspect::CatalogueRecord r;
  r.path = "cd.iso";
  r.member = "PACK.ZIP!SUN\tSET.EXE";
  r.modified = 763467600;
  r.size = 1234;
  r.sha256 = std::string(64, 'a');
  r.slides.push_back({"S1", "d\u00e9", 0.1, "Cut", "17", true});
  r.warnings = {"slide 1: its picture lies beyond the end of the file"};
  r.play_seconds = 12.25;
  r.same_as = "a.exe";
  inspect::CatalogueRecord back;
  std::string error;
  ASSERT_TRUE(inspect::RecordFromJson(inspect::RecordJson(r), &back, &error)) << error;
  EXPECT_EQ(inspect::RecordJson(back), inspect::RecordJson(r));
  EXPECT_EQ(inspect::RecordPlace(back), "cd.iso!PACK.ZIP!SUN\tSET.EXE");

  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"{\"path\":\"a\",\"sha256\":\""
       "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
       "\"}\n\nnot json\n",
       "line 3: "},
      {"{\"sha256\":\"00\"}\n", "line 1: "},
      {"{\"path\":\"a\",\"sha256\":\"00\"}\n", "line 1: \"sha256\" is no SHA-256 in hex"},
      {"[1,2]\n", "line 1: "},
      {"{\"path\":\"a\",\"modified\":\"12 March 1994\",\"sha256\":\"" + std::string(64, '0') + "\"}",
       "line 1: \"modified\" is no time stamp"},
  };
  for (const Case& c : cases) {
    std::vector<inspect::CatalogueRecord> records;
    EXPECT_FALSE(inspect::RecordsFromNdjson(c.text, &records, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace
