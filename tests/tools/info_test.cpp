// info: one fixture per thing that would stop the player, each warning checked against what
// the player itself does with the fixture on the virtual host; and durations written exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/heap.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/main_sequence.h"
#include "player/show_file.h"
#include "tests/support/player_machine.h"
#include "tests/tools/tools_fixture.h"
#include "inspect/info_listing.h"
#include "inspect/show_reader.h"

namespace {

using namespace authoring;
using namespace inspect;
using namespace tools_test;

// Slides count from 1, and one byte stands ahead of the records: with records of 835 bytes, slide
// 2 begins at SlideTableOffset + 1 + 835. The pointer leads into the vector, so it is lost once
// the vector grows, and the caller sees to it that the file reaches that far.
SlideRecord* RecordOf(std::vector<uint8_t>& file, int slide) {
  return reinterpret_cast<SlideRecord*>(file.data() + SlideTableOffset + 1 + (slide - 1) * sizeof(SlideRecord));
}

// Half a second a slide keeps the player's runs short. The cases spoil one slide each and leave
// the others playable.
std::vector<authoring::SlideEntry> ThreeSlides() {
  return {FixtureEntry(1, 0.5), FixtureEntry(2, 0.5), FixtureEntry(3, 0.5)};
}

// One spoilt show with what both tests expect of it: the first checks the warning that info gives,
// the second what the player does with the same bytes.
struct WarningCase {
  const char* label;
  // A function and not the bytes, so each show is built when its test runs and not when the cases
  // are registered.
  std::function<std::vector<uint8_t>()> show;
  int slide;  // 0 for the show as a whole
  const char* kind;
  // The error named in the warning, even where the player never gets that far.
  int run_time_error;
  // False for a fault in a slide that the show ends before. Then player_exit is 0 while
  // run_time_error still names the error.
  bool reached;
  int player_exit;  // what the player's run ends with
};

// GoogleTest finds this by its name and prints the label for a failed case, in place of the raw
// bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.label; }

class InfoWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(InfoWarning, NamesTheSlideAndTheRunTimeError) {
  const WarningCase& c = GetParam();
  nlohmann::json info = nlohmann::json::parse(InfoJson("fixture.exe", c.show()));
  // Problems behind the one that stops the player are listed too, as not reached.
  ASSERT_GE(info["warnings"].size(), 1u) << info.dump(2);
  // The first warning has to be the one that stops the player.
  const nlohmann::json& w = info["warnings"][0];
  for (size_t i = 1; i < info["warnings"].size(); ++i) EXPECT_FALSE(info["warnings"][i]["reached"]) << info.dump(2);
  EXPECT_EQ(w["kind"], c.kind);
  EXPECT_EQ(w["run_time_error"], c.run_time_error);
  EXPECT_EQ(w["reached"], c.reached);
  if (c.slide) {
    EXPECT_EQ(w["slide"], c.slide);
    EXPECT_NE(w["message"].get<std::string>().find("slide " + std::to_string(c.slide) + ": "), std::string::npos);
  } else {
    // A fault of the whole show has null here and not 0, so it cannot be taken for a slide's
    // number.
    EXPECT_TRUE(w["slide"].is_null());
  }
  EXPECT_NE(w["message"].get<std::string>().find("run-time error " + std::to_string(c.run_time_error)),
            std::string::npos);
  std::string table = InfoTable("fixture.exe", c.show());
  // The newlines on both sides make sure that the message has a line of its own in the table, word
  // for word as in the JSON.
  EXPECT_NE(table.find("\nwarning: " + w["message"].get<std::string>() + "\n"), std::string::npos) << table;
}

// The player itself, stamped for the fixture, ends as the warning says.
TEST_P(InfoWarning, ThePlayerStopsAsForetold) {
  const WarningCase& c = GetParam();
  // The child of the death test runs the player on the machine powered on here.
  test_support::PlayerMachine machine(nullptr, 1000, "INFO");
  // The name without its ending is the INFO handed to the machine above, which is how the player
  // comes to this show.
  WriteBytes("INFO.exe", c.show());
  // An empty pattern matches whatever is printed, so for a run that ends well only the exit code 0
  // counts.
  std::string expected = c.player_exit ? "Runtime error " + std::to_string(c.player_exit) + " at" : "";
  // PlayerMain ends the whole process, so it runs in a child. EXPECT_EXIT matches the child's
  // standard error only, hence standard output is turned into it before the player starts.
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        PlayerMain();
      },
      ::testing::ExitedWithCode(c.player_exit), expected);
}

// Blocks lie behind the records in the order of the slides, so what is cut off is missing from
// slide 3, and one byte is enough to make its block reach past the end.
std::vector<uint8_t> Cut(size_t bytes) {
  std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
  f.resize(f.size() - bytes);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfoWarning,
    ::testing::Values(WarningCase{"BlockPastTheEnd", [] { return Cut(1); }, 3, "block-past-end", 100, true, 100},
                      WarningCase{"BlockOver65000Bytes",
                                  [] {
                                    auto entries = ThreeSlides();
                                    // The pixels alone are 64999 bytes, below the limit; what the
                                    // stored form adds to them takes the block over 65000.
                                    entries[1].block = authoring::EncodeStored(std::vector<uint8_t>(64999, 4));
                                    return authoring::BuildShowFile(entries);
                                  },
                                  2, "block-over-65000-bytes", 201, true, 201},
                      WarningCase{"RunLengthOver65000Pixels",
                                  [] {
                                    auto entries = ThreeSlides();
                                    // One pixel over the limit. Equal pixels pack into a small
                                    // block, so the size of the block is not what is found wrong.
                                    entries[0].block = authoring::EncodeRunLength(std::vector<uint8_t>(65001, 4));
                                    return authoring::BuildShowFile(entries);
                                  },
                                  1, "run-length-over-65000-pixels", 201, true, 201},
                      WarningCase{"CountByteOver70",
                                  [] {
                                    // One slide over the 70.
                                    std::vector<authoring::SlideEntry> entries(71, FixtureEntry(1, 0.5));
                                    return authoring::BuildShowFile(entries);
                                  },
                                  0, "count-over-70", 201, true, 201},
                      WarningCase{"FileEndsInsideTheRecords",
                                  [] {
                                    std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
                                    // Two whole records and 100 bytes of the third remain: 1 + 2 *
                                    // 835 + 100 = 1771 bytes from SlideTableOffset on.
                                    f.resize(SlideTableOffset + 1 + 2 * sizeof(SlideRecord) + 100);
                                    return f;
                                  },
                                  0, "records-cut", 100, true, 100},
                      WarningCase{"FileShorterThanTheSlideTable", [] { return std::vector<uint8_t>(24000, 0); }, 0,
                                  "short-file", 100, true, 100},
                      WarningCase{"NegativeOffset",
                                  [] {
                                    std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
                                    // Stored as 0xFFFFFFF8, which is -8 when read as a signed
                                    // number.
                                    WriteLe32(RecordOf(f, 2)->ImageOffset, uint32_t(-8));
                                    return f;
                                  },
                                  2, "negative-offset", 201, true, 201},
                      WarningCase{"NeverLoadedBehindAnX",
                                  [] {
                                    auto entries = ThreeSlides();
                                    // X ends the show at slide 1, so the block of slide 3, cut
                                    // short below, is never loaded: the warning still names error
                                    // 100, but as not reached, and the player ends with 0.
                                    entries[0].options = "X";
                                    std::vector<uint8_t> f = authoring::BuildShowFile(entries);
                                    f.resize(f.size() - 1);
                                    return f;
                                  },
                                  3, "block-past-end", 100, false, 0}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(Info, APlayableShowHasNoWarnings) {
  nlohmann::json info = nlohmann::json::parse(InfoJson("ok.exe", authoring::BuildShowFile(ThreeSlides())));
  EXPECT_TRUE(info["warnings"].empty());
  EXPECT_EQ(info["slide_count"], 3);
  ASSERT_EQ(info["slides"].size(), 3u);
  const nlohmann::json& s = info["slides"][1];
  EXPECT_EQ(s["number"], 2);
  EXPECT_EQ(s["name"], "S2");
  // The second block starts where the first one ends: behind the table's one byte, three records
  // of 835 bytes and the packed picture of slide 1.
  EXPECT_EQ(s["image_offset"],
            SlideTableOffset + 1 + 3 * 835 + authoring::EncodeRunLength(FixturePicture(1).pixels).size());
  EXPECT_EQ(s["form"], "run-length");
  EXPECT_EQ(s["pixels"], 64000);
  EXPECT_EQ(s["in_effect_name"], "Interleave13");
  EXPECT_EQ(s["direct"], false);
}

TEST(Info, OddsThatDoNotStopThePlayerAreNotes) {
  auto entries = ThreeSlides();
  // The twelve effects are numbered from 0 to 11, so 12 is the first number without a name, and
  // in_effect_name is null for it.
  entries[0].in_effect = 12;
  // A block of 1000 pixels where a full picture has 64000.
  entries[1].block = authoring::EncodeRunLength(std::vector<uint8_t>(1000, 3));
  std::vector<uint8_t> file = authoring::BuildShowFile(entries);
  // Length bytes beyond the capacities: the name runs into the zeros behind its text.
  RecordOf(file, 3)->Options[0] = 9;
  RecordOf(file, 3)->Name[0] = 9;
  nlohmann::json info = nlohmann::json::parse(InfoJson("odd.exe", file));
  EXPECT_TRUE(info["warnings"].empty());
  std::vector<std::string> notes;
  for (const auto& n : info["notes"]) notes.push_back(n["message"]);
  auto has = [&](const std::string& text) {
    return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(text) != n.npos; });
  };
  EXPECT_TRUE(has("slide 1: in effect 12 is none of the twelve")) << info.dump(2);
  EXPECT_TRUE(has("slide 2: the block produces only 1000 pixels")) << info.dump(2);
  EXPECT_TRUE(has("slide 3: the options' length byte is 9")) << info.dump(2);
  // The fixtures' palettes do not begin with black.
  EXPECT_TRUE(has("slide 1: colour 0 of its palette is not black: changes through black show this colour: 12 45 20"))
      << info.dump(2);
  // The effect, the short block and the options' length give one note each, and colour 0 gives one
  // for each of the three slides. The name's length byte of 9 gives none, as a name may have nine
  // characters.
  EXPECT_EQ(notes.size(), 6u) << info.dump(2);
  EXPECT_TRUE(info["slides"][0]["in_effect_name"].is_null());
  std::string table = InfoTable("odd.exe", file);
  // The name of slide 3 now takes in zero bytes behind its text, and they must not come out in the
  // table.
  EXPECT_EQ(table.find('\0'), std::string::npos) << "a listing with NUL bytes reads as binary";
}

TEST(Info, DurationsAreTheShortestDecimalsThatReadBackAsTheSameReal) {
  struct Case {
    Real6 stored;
    const char* text;
  };
  auto real = [](double d) {
    Real6 r;
    EXPECT_TRUE(Real6FromDouble(d, &r));
    return r;
  };
  // One third needs thirteen digits, since no shorter decimal leads back to the same six bytes. It
  // still is not the row of threes a double would print, because a 6-byte real holds fewer digits.
  const std::vector<Case> cases = {
      {real(3.0), "3"},
      {real(2.7), "2.7"},  // neither is exact as a 6-byte real
      {real(3.33), "3.33"},
      {real(0.1), "0.1"},
      {real(100000), "100000"},
      {real(-1.5), "-1.5"},
      {real(1e-30), "1e-30"},
      {Real6{{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, "0"},     // zero, whatever the rest holds
      {Real6{{0x85, 0x9A, 0x99, 0x99, 0x99, 0x11}}, "18.2"},  // as stored in a show
      {real(1.0 / 3.0), "0.3333333333335"},
  };
  std::vector<authoring::SlideEntry> entries;
  for (size_t i = 0; i < cases.size(); ++i) {
    entries.push_back(FixtureEntry(int(i % 3) + 1));
    entries.back().duration = cases[i].stored;
  }
  const std::vector<uint8_t> file = authoring::BuildShowFile(entries);
  std::string text = InfoJson("d.exe", file);
  nlohmann::json info = nlohmann::json::parse(text);
  // Matched in the text itself, because parsing turns the number into a double and the digits as
  // written are lost. The durations stand in the order of the slides, so match i belongs to case
  // i.
  std::regex token("\"duration\": ([^,\\n]+)");
  auto it = std::sregex_iterator(text.begin(), text.end(), token);
  for (size_t i = 0; i < cases.size(); ++i, ++it) {
    ASSERT_NE(it, std::sregex_iterator());
    EXPECT_EQ((*it)[1].str(), cases[i].text) << i;
    Real6 back;
    ASSERT_TRUE(Real6FromDouble(std::strtod(cases[i].text, nullptr), &back));
    // Zero can be stored with any bytes behind its first, so the stored bytes are not compared
    // directly. Taken through a double and back, equal values get equal bytes.
    Real6 canonical;
    ASSERT_TRUE(Real6FromDouble(Real6ToDouble(cases[i].stored), &canonical));
    EXPECT_EQ(0, std::memcmp(back.bytes, canonical.bytes, 6)) << cases[i].text << " reads back as another value";
  }
  std::string table = InfoTable("d.exe", file);
  EXPECT_NE(table.find(" 5  Interleave13          Interleave13          through black    100000"), std::string::npos)
      << table;
}

TEST(Info, TablesHaveOneRowPerSlideAndFitA100ColumnTerminal) {
  auto entries = ThreeSlides();
  entries[1].direct_flag = 1;
  entries[1].options = "FX";
  // Nine characters here, 25 in the description and the longest effect name twice: slide 3 fills
  // its columns to make the widest rows.
  entries[2].name = "NINECHARS";
  entries[2].description = std::string(25, 'd');
  entries[2].in_effect = 9;  // RandomRowsAndColumns, the longest name
  entries[2].out_effect = 9;
  std::string table = InfoTable("t.exe", authoring::BuildShowFile(entries));
  std::vector<std::string> lines;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A summary, a heading with three rows and a second heading with three rows: 1 + 4 + 4 = 9
  // lines. Slide 2 is thus on lines[3] and again on lines[7].
  ASSERT_GE(lines.size(), 9u) << table;
  EXPECT_EQ(lines[0].rfind("t.exe: ", 0), 0u);
  EXPECT_EQ(lines[1].rfind(" #  Name       Description", 0), 0u) << lines[1];
  EXPECT_EQ(lines[3].substr(0, 6), " 2  S2");
  EXPECT_NE(lines[3].find("run-length   64000"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[5].rfind(" #  In", 0), 0u) << lines[5];
  EXPECT_NE(lines[7].find(" 2  Interleave13          Interleave13          direct"), std::string::npos) << lines[7];
  EXPECT_EQ(lines[7].substr(lines[7].size() - 2), "FX");
  EXPECT_NE(lines[8].find("RandomRowsAndColumns  RandomRowsAndColumns  through black"), std::string::npos) << lines[8];
  // Only the nine lines of the tables are held to 100 columns; notes and warnings may follow and
  // be longer.
  for (size_t i = 0; i < 9; ++i) EXPECT_LE(lines[i].size(), 100u) << lines[i];
}

}  // namespace
