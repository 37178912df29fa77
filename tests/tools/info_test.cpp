// info: one fixture per thing that would stop the player, each warning checked against what
// the player itself does with the fixture on the virtual host; and durations written exactly.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "tests/tools/tools_fixture.h"
#include "tools/commands.h"
#include "tools/info_listing.h"
#include "tools/show_reader.h"

namespace {

using namespace tools;
using namespace tools_test;

SlideRecord* RecordOf(std::vector<uint8_t>& file, int slide) {
  return reinterpret_cast<SlideRecord*>(file.data() + SlideTableOffset + 1 + (slide - 1) * sizeof(SlideRecord));
}

std::vector<authoring::SlideEntry> ThreeSlides() {
  return {FixtureEntry(1, 0.5), FixtureEntry(2, 0.5), FixtureEntry(3, 0.5)};
}

struct WarningCase {
  const char* label;
  std::function<std::vector<uint8_t>()> show;
  int slide;  // 0 for the show as a whole
  const char* kind;
  int run_time_error;
  bool reached;
  int player_exit;  // what the player's run ends with
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.label; }

class InfoWarning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(InfoWarning, NamesTheSlideAndTheRunTimeError) {
  const WarningCase& c = GetParam();
  nlohmann::json info = nlohmann::json::parse(InfoJson("fixture.exe", c.show()));
  // Problems behind the one that stops the player are listed too, as not reached.
  ASSERT_GE(info["warnings"].size(), 1u) << info.dump(2);
  const nlohmann::json& w = info["warnings"][0];
  for (size_t i = 1; i < info["warnings"].size(); ++i) EXPECT_FALSE(info["warnings"][i]["reached"]) << info.dump(2);
  EXPECT_EQ(w["kind"], c.kind);
  EXPECT_EQ(w["run_time_error"], c.run_time_error);
  EXPECT_EQ(w["reached"], c.reached);
  if (c.slide) {
    EXPECT_EQ(w["slide"], c.slide);
    EXPECT_NE(w["message"].get<std::string>().find("slide " + std::to_string(c.slide) + ": "), std::string::npos);
  } else {
    EXPECT_TRUE(w["slide"].is_null());
  }
  EXPECT_NE(w["message"].get<std::string>().find("run-time error " + std::to_string(c.run_time_error)),
            std::string::npos);
  std::string table = InfoTable("fixture.exe", c.show());
  EXPECT_NE(table.find("\nwarning: " + w["message"].get<std::string>() + "\n"), std::string::npos) << table;
}

// The player itself, stamped for the fixture, ends as the warning says.
TEST_P(InfoWarning, ThePlayerStopsAsForetold) {
  const WarningCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.Path("INFO.exe"), c.show());
  static const uint8_t kField[12] = {11, 'I', 'N', 'F', 'O', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::string expected = c.player_exit ? "Runtime error " + std::to_string(c.player_exit) + " at" : "";
  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        if (::chdir(dir.path.c_str()) != 0) std::abort();
        VirtualHostPowerOn(nullptr, 1000);
        HeapReset(kHeapDefaultBytes);
        OverrideRootNameField(kField);
        PlayerMain();
      },
      ::testing::ExitedWithCode(c.player_exit), expected);
}

std::vector<uint8_t> Cut(size_t bytes) {
  std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
  f.resize(f.size() - bytes);
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfoWarning,
    ::testing::Values(
        WarningCase{"BlockPastTheEnd", [] { return Cut(1); }, 3, "block-past-end", 100, true, 100},
        WarningCase{"BlockOver65000Bytes",
                    [] {
                      auto entries = ThreeSlides();
                      entries[1].block = authoring::EncodeStored(std::vector<uint8_t>(64999, 4));
                      return authoring::BuildShowFile(entries);
                    },
                    2, "block-over-65000-bytes", 201, true, 201},
        WarningCase{"RunLengthOver65000Pixels",
                    [] {
                      auto entries = ThreeSlides();
                      entries[0].block = authoring::EncodeRunLength(std::vector<uint8_t>(65001, 4));
                      return authoring::BuildShowFile(entries);
                    },
                    1, "run-length-over-65000-pixels", 201, true, 201},
        WarningCase{"CountByteOver70",
                    [] {
                      std::vector<authoring::SlideEntry> entries(71, FixtureEntry(1, 0.5));
                      return authoring::BuildShowFile(entries);
                    },
                    0, "count-over-70", 201, true, 201},
        WarningCase{"FileEndsInsideTheRecords",
                    [] {
                      std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
                      f.resize(SlideTableOffset + 1 + 2 * sizeof(SlideRecord) + 100);
                      return f;
                    },
                    0, "records-cut", 100, true, 100},
        WarningCase{"FileShorterThanTheSlideTable", [] { return std::vector<uint8_t>(24000, 0); }, 0, "short-file",
                    100, true, 100},
        WarningCase{"NegativeOffset",
                    [] {
                      std::vector<uint8_t> f = authoring::BuildShowFile(ThreeSlides());
                      WriteLe32(RecordOf(f, 2)->ImageOffset, uint32_t(-8));
                      return f;
                    },
                    2, "negative-offset", 201, true, 201},
        WarningCase{"NeverLoadedBehindAnX",
                    [] {
                      auto entries = ThreeSlides();
                      entries[0].options = "X";
                      std::vector<uint8_t> f = authoring::BuildShowFile(entries);
                      f.resize(f.size() - 1);
                      return f;
                    },
                    3, "block-past-end", 100, false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Info, APlayableShowHasNoWarnings) {
  nlohmann::json info = nlohmann::json::parse(InfoJson("ok.exe", authoring::BuildShowFile(ThreeSlides())));
  EXPECT_TRUE(info["warnings"].empty());
  EXPECT_EQ(info["slide_count"], 3);
  ASSERT_EQ(info["slides"].size(), 3u);
  const nlohmann::json& s = info["slides"][1];
  EXPECT_EQ(s["number"], 2);
  EXPECT_EQ(s["name"], "S2");
  EXPECT_EQ(s["image_offset"], SlideTableOffset + 1 + 3 * 835 + authoring::EncodeRunLength(FixturePicture(1).pixels).size());
  EXPECT_EQ(s["form"], "run-length");
  EXPECT_EQ(s["pixels"], 64000);
  EXPECT_EQ(s["in_effect_name"], "Interleave13");
  EXPECT_EQ(s["direct"], false);
}

TEST(Info, OddsThatDoNotStopThePlayerAreNotes) {
  auto entries = ThreeSlides();
  entries[0].in_effect = 12;
  entries[1].block = authoring::EncodeRunLength(std::vector<uint8_t>(1000, 3));
  std::vector<uint8_t> file = authoring::BuildShowFile(entries);
  // Length bytes beyond the capacities: the name runs into the zeros behind its text.
  RecordOf(file, 3)->Options[0] = 9;
  RecordOf(file, 3)->Name[0] = 9;
  nlohmann::json info = nlohmann::json::parse(InfoJson("odd.exe", file));
  EXPECT_TRUE(info["warnings"].empty());
  ASSERT_EQ(info["notes"].size(), 3u);
  EXPECT_NE(info["notes"][0]["message"].get<std::string>().find("in effect 12 is none of the twelve"), std::string::npos);
  EXPECT_NE(info["notes"][1]["message"].get<std::string>().find("only 1000 pixels"), std::string::npos);
  EXPECT_NE(info["notes"][2]["message"].get<std::string>().find("slide 3: the options' length byte is 9"),
            std::string::npos);
  EXPECT_TRUE(info["slides"][0]["in_effect_name"].is_null());
  std::string table = InfoTable("odd.exe", file);
  EXPECT_EQ(table.find('\0'), std::string::npos) << "a listing with NUL bytes reads as binary";
}

TEST(Info, DurationsAreExactAndShortest) {
  std::vector<Real6> durations;
  for (double d : {3.0, 2.7, 0.1, -1.5, 1e-30, 4.25}) {
    Real6 r;
    ASSERT_TRUE(Real6FromDouble(d, &r));
    durations.push_back(r);
  }
  durations.push_back(Real6{{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});  // zero, whatever the rest holds
  durations.push_back(Real6{{0x85, 0x9A, 0x99, 0x99, 0x99, 0x11}});  // 18.2 as stored in a show
  std::vector<authoring::SlideEntry> entries;
  for (size_t i = 0; i < durations.size(); ++i) {
    entries.push_back(FixtureEntry(int(i % 3) + 1));
    entries.back().duration = durations[i];
  }
  std::string text = InfoJson("d.exe", authoring::BuildShowFile(entries));
  nlohmann::json info = nlohmann::json::parse(text);
  std::regex token("\"duration\": ([^,\\n]+)");
  auto it = std::sregex_iterator(text.begin(), text.end(), token);
  for (size_t i = 0; i < durations.size(); ++i, ++it) {
    ASSERT_NE(it, std::sregex_iterator());
    double exact = Real6ToDouble(durations[i]);
    EXPECT_EQ(info["slides"][i]["duration"].get<double>(), exact) << i;
    EXPECT_EQ((*it)[1].str(), ShortestDecimal(exact)) << i;
    EXPECT_EQ(std::strtod((*it)[1].str().c_str(), nullptr), exact) << i;
  }
  EXPECT_EQ(info["slides"][0]["duration"].dump(), "3");
  EXPECT_EQ(info["slides"][5]["duration"].dump(), "4.25");
  EXPECT_EQ(info["slides"][6]["duration"].dump(), "0");
}

TEST(Info, TableHasOneRowPerSlide) {
  auto entries = ThreeSlides();
  entries[1].direct_flag = 1;
  entries[1].options = "FX";
  std::string table = InfoTable("t.exe", authoring::BuildShowFile(entries));
  std::vector<std::string> lines;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << table;
  EXPECT_EQ(lines[0].rfind("t.exe: ", 0), 0u);
  EXPECT_EQ(lines[3].substr(0, 6), " 2  S2");
  EXPECT_NE(lines[3].find("direct"), std::string::npos);
  EXPECT_NE(lines[3].find("run-length   64000  Interleave13"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[3].substr(lines[3].size() - 2), "FX");
  EXPECT_NE(lines[4].find("through black"), std::string::npos);
}

}  // namespace
