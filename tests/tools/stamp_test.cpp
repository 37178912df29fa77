// stamp: where the name comes from, the names it refuses, where the player goes, and that
// neither the show nor the template is ever written; and that a command whose output cannot be
// written leaves none of its outputs behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/tools/tools_fixture.h"
#include "tools/demo_command.h"
#include "tools/extract_command.h"
#include "tools/make_command.h"
#include "tools/sheet_command.h"
#include "tools/stamp_command.h"
#include "tools/player_template.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace tools_test;

// A show file with a name field at byte 7952, as an old player file holds one.
std::vector<uint8_t> ShowWithField(const char field[12]) {
  // A real one-slide show gives the field its surroundings, so only the twelve bytes copied below
  // differ from kPlain.
  std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1)});
  // Twelve bytes are the whole field: a length byte and eleven characters padded with blanks.
  // "\x0bOLDSHOW    " is 1 + 7 + 4 = 12, and the literal's closing NUL is not copied. The show
  // must reach byte 7964, since memcpy checks nothing.
  std::memcpy(show.data() + 7952, field, 12);
  return show;
}

// One row of the name table: a file to write, the name given or not, and one of two outcomes. An
// empty error means the name must be accepted and equal to the name member; otherwise that member
// is not looked at.
struct NameCase {
  // Doubles as the test's name in the instantiation, so it may hold only letters, digits and
  // underscores and must be unique in the table.
  const char* label;
  const char* file_name;
  std::vector<uint8_t> show;
  // std::nullopt leaves StampName to look in the show's field and then at the file's base name.
  std::optional<std::string> given;
  std::string name;   // expected, when accepted
  std::string error;  // expected in the message, when refused
};

// GoogleTest finds this by argument-dependent lookup and prints the label in messages; without it
// a failing case would show up as a dump of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class StampNameFrom : public ::testing::TestWithParam<NameCase> {};

// Calls StampName directly, with no template and no output, so the choice of the name is tested
// apart from the stamping. The file has to be written first because the name may come from its
// bytes.
TEST_P(StampNameFrom, TheOptionTheFieldOrTheBaseName) {
  const NameCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.Path(c.file_name), c.show);
  std::string name, error;
  bool ok = StampName(dir.Path(c.file_name), c.given, &name, &error);
  if (c.error.empty()) {
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(name, c.name);
  } else {
    ASSERT_FALSE(ok) << name;
    // A substring is enough, so a row can hold the whole message where its wording matters or just
    // the telling words, such as "path separator".
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// A show whose bytes at 7952 do not read as a name field; the rows that expect the base name
// depend on that. The stamping tests also use it as the reference for a show left untouched.
const std::vector<uint8_t> kPlain = authoring::BuildShowFile({FixtureEntry(1)});

INSTANTIATE_TEST_SUITE_P(
    Cases, StampNameFrom,
    ::testing::Values(
        NameCase{"GivenName", "any.exe", ShowWithField("\x0bOLDSHOW    "), "MINE", "MINE", ""},
        NameCase{"NameField", "whatever.bin", ShowWithField("\x0bOLDSHOW    "), std::nullopt, "OLDSHOW", ""},
        NameCase{"NameFieldWithInnerBlank", "x.exe",
                 ShowWithField("\x0b"
                               "A B        "),
                 std::nullopt, "A B", ""},
        NameCase{"BaseName", "Holiday.exe", kPlain, std::nullopt, "Holiday", ""},
        NameCase{"NoFieldWhenTheLengthByteIsNot11", "Trip.EXE", ShowWithField("\x0aOLDSHOW    "), std::nullopt, "Trip",
                 ""},
        NameCase{"NoFieldWhenItHoldsControlCharacters", "Trip.exe", ShowWithField("\x0bOLD\x01SHOW   "), std::nullopt,
                 "Trip", ""},
        NameCase{"GivenEightCharacters", "a.exe", kPlain, "ABCDEFGH", "ABCDEFGH", ""},
        NameCase{"GivenNineCharacters", "a.exe", kPlain, "ABCDEFGHI", "",
                 "--name: the show name \"ABCDEFGHI\" has 9 characters; a show name has at most 8 characters: the "
                 "player opens NAME.exe as a DOS file name"},
        NameCase{"NameFieldOfEightCharacters", "x.exe",
                 ShowWithField("\x0b"
                               "ABCDEFGH   "),
                 std::nullopt, "ABCDEFGH", ""},
        NameCase{"NameFieldOfElevenCharacters", "x.exe",
                 ShowWithField("\x0b"
                               "ABCDEFGHIJK"),
                 std::nullopt, "",
                 "x.exe: its name field holds \"ABCDEFGHIJK\": the show name \"ABCDEFGHIJK\" has 11 characters; a "
                 "show name has at most 8 characters: the player opens NAME.exe as a DOS file name; give a name with "
                 "--name"},
        NameCase{"GivenWithSeparator", "a.exe", kPlain, "a/b", "", "path separator"},
        NameCase{"GivenTemplate", "a.exe", kPlain, "ZZZ", "", "begins with ZZZ"},
        NameCase{"GivenParentDirectory", "a.exe", kPlain, "..", "", "\"..\" cannot name a file"},
        NameCase{"GivenTrailingBlank", "a.exe", kPlain, "AB ", "", "ends with a blank"},
        NameCase{"GivenControlCharacter", "a.exe", kPlain, "A\tB", "", "printable ASCII"},
        NameCase{"TemplateField", "a.exe", ShowWithField("\x0bZZZZZZZZZZZ"), std::nullopt, "",
                 "its name field holds \"ZZZZZZZZZZZ\""},
        NameCase{"BaseNameOfNineCharacters", "Christmas.exe", kPlain, std::nullopt, "",
                 "Christmas.exe: the file's base name cannot name a show: the show name \"Christmas\" has 9 "
                 "characters; a show name has at most 8 characters: the player opens NAME.exe as a DOS file name; "
                 "give a name with --name"}),
    [](const auto& test) { return std::string(test.param.label); });

// Runs the whole stamp command in a fresh folder for each test, with a fake template that a test
// may overwrite before it calls Run.
class Stamp : public ::testing::Test {
 protected:
  void SetUp() override { WriteBytes(dir_.Path("template"), FakePlayerTemplate()); }
  // Returns the exit code and leaves the messages in out_ and err_. Both are emptied first, so
  // after several runs in one test err_ speaks only of the last.
  int Run(const std::string& show, std::optional<std::string> output, std::optional<std::string> name) {
    out_.str("");
    err_.str("");
    return RunStamp(show, output, name, dir_.Path("template"), false, out_, err_);
  }
  TempDir dir_;
  std::ostringstream out_, err_;
};

// With neither output nor name given, the player lands beside the show under the show's base name:
// GALVORN.exe gives GALVORN.
TEST_F(Stamp, PutsThePlayerBesideTheShowWithTheNameInItsField) {
  WriteBytes(dir_.Path("GALVORN.exe"), kPlain);
  ASSERT_EQ(Run(dir_.Path("GALVORN.exe"), std::nullopt, std::nullopt), kExitOk) << err_.str();
  std::vector<uint8_t> player = ReadBytes(dir_.Path("GALVORN"));
  // The expected player is built from the template itself, so the comparison also catches a change
  // outside the name field.
  std::vector<uint8_t> expected = FakePlayerTemplate();
  // The template's field starts at byte 1246, unlike the show's at 7952, but has the same shape:
  // length byte 11, seven letters, four blanks.
  std::memcpy(expected.data() + 1246, "\x0bGALVORN    ", 12);
  EXPECT_EQ(player, expected);
  EXPECT_EQ(ReadBytes(dir_.Path("template")), FakePlayerTemplate());
  EXPECT_EQ(ReadBytes(dir_.Path("GALVORN.exe")), kPlain);
  EXPECT_EQ(err_.str(), "") << "the show's name matches, so there is nothing to note";
}

// An output that is an existing directory receives a file named after the show; any other path is
// taken as the player's own file name.
TEST_F(Stamp, OutputIntoADirectoryOrToAPath) {
  WriteBytes(dir_.Path("show.exe"), kPlain);
  std::filesystem::create_directory(dir_.Path("bin"));
  ASSERT_EQ(Run(dir_.Path("show.exe"), dir_.Path("bin"), std::string("PARTY")), kExitOk) << err_.str();
  EXPECT_EQ(StampedNameField(ReadBytes(dir_.Path("bin/PARTY"))),
            std::vector<uint8_t>({11, 'P', 'A', 'R', 'T', 'Y', ' ', ' ', ' ', ' ', ' ', ' '}));
  // The player reads PARTY.exe, so a show under another name gets a note.
  EXPECT_NE(err_.str().find("reads its show from PARTY.exe"), std::string::npos) << err_.str();
  // The output path does not choose the name: the file is play-me, yet the field still takes
  // "show" from show.exe.
  ASSERT_EQ(Run(dir_.Path("show.exe"), dir_.Path("play-me"), std::nullopt), kExitOk) << err_.str();
  // Index 0 is the length byte, so index 1 is the first letter: 's' from show, where 'p' would
  // mean the name came from play-me. The letter also keeps its lower case.
  EXPECT_EQ(StampedNameField(ReadBytes(dir_.Path("play-me")))[1], 's');
}

TEST_F(Stamp, NeverWritesOverItsInputs) {
  // A show file without an extension would be its own player's name.
  WriteBytes(dir_.Path("GALVORN"), kPlain);
  // The base name of GALVORN is GALVORN, so the default output would be the show file itself.
  EXPECT_EQ(Run(dir_.Path("GALVORN"), std::nullopt, std::nullopt), kExitBadInput);
  EXPECT_NE(err_.str().find("is one of the inputs"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadBytes(dir_.Path("GALVORN")), kPlain);
  // Here the output is given outright and names the template, the other input that must survive.
  EXPECT_EQ(Run(dir_.Path("GALVORN"), dir_.Path("template"), std::string("X")), kExitBadInput);
  EXPECT_EQ(ReadBytes(dir_.Path("template")), FakePlayerTemplate());
  EXPECT_EQ(Run(dir_.Path("missing.exe"), std::nullopt, std::nullopt), kExitBadInput);
  EXPECT_NE(err_.str().find("missing.exe: no such file"), std::string::npos) << err_.str();
}

TEST_F(Stamp, ATemplateWithoutItsMarkerIsRefusedAndNothingIsWritten) {
  // Replaces the template that SetUp wrote. At 500 bytes it ends well before byte 1246 and holds
  // no marker to find.
  WriteBytes(dir_.Path("template"), std::vector<uint8_t>(500, 0));
  WriteBytes(dir_.Path("S.exe"), kPlain);
  EXPECT_EQ(Run(dir_.Path("S.exe"), std::nullopt, std::nullopt), kExitBadInput);
  EXPECT_NE(err_.str().find("no name field marker"), std::string::npos) << err_.str();
  // The two inputs are the whole listing, so not even an empty or partial player S was left.
  EXPECT_EQ(Listing(dir_.path), (std::vector<std::string>{"S.exe", "template"}));
}

// The template has to be checked before make creates anything, or a show without its player would
// remain after the failure.
TEST(MakeWithABadTemplate, WritesNeitherTheShowNorThePlayer) {
  TempDir dir;
  WriteBytes(dir.Path("template"), std::vector<uint8_t>(500, 0));
  WriteBytes(dir.Path("a.png"), FixturePng(1));
  WriteText(dir.Path("show.toml"), "name = \"S\"\n[[slides]]\nimage = \"a.png\"\n");
  std::ostringstream out, err;
  EXPECT_EQ(RunMake(dir.Path("show.toml"), dir.Path("out"), dir.Path("template"), false, out, err), kExitBadInput);
  EXPECT_NE(err.str().find("not a player that can be stamped"), std::string::npos) << err.str();
  // Not even the output folder may appear, which is a stricter demand than an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out")));
}

// A directory stands where one of the outputs should go.
struct BlockedCase {
  const char* label;
  const char* blocker;  // the directory in the way, under out/
  // Takes the folder as an argument because the table is built before the test body creates its
  // TempDir.
  std::function<int(const TempDir&, std::ostream&, std::ostream&)> run;
};

void PrintTo(const BlockedCase& c, std::ostream* os) { *os << c.label; }

class OutputBlocked : public ::testing::TestWithParam<BlockedCase> {};

// Lays out the inputs of all the commands at once, so one body serves each row; a command ignores
// what it does not use.
TEST_P(OutputBlocked, NothingIsWrittenAndTheBlockerIsNamed) {
  const BlockedCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.Path("template"), FakePlayerTemplate());
  WriteBytes(dir.Path("a.png"), FixturePng(1));
  WriteText(dir.Path("show.toml"), "name = \"S\"\n[[slides]]\nimage = \"a.png\"\n");
  // Two slides, so that extract has a second picture whose place can be blocked while the first is
  // free.
  WriteBytes(dir.Path("S.exe"), authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)}));
  // Also creates out/ itself, which therefore exists before the command runs.
  std::filesystem::create_directories(dir.Path("out/") + c.blocker);
  std::ostringstream out, err;
  EXPECT_EQ(c.run(dir, out, err), kExitBadInput);
  EXPECT_NE(err.str().find("out/" + std::string(c.blocker) + ": is a directory"), std::string::npos) << err.str();
  // The blocker must be the only entry. Had make written its show, or extract its first picture,
  // before running into the directory, that file would be listed here too.
  EXPECT_EQ(Listing(dir.Path("out")), std::vector<std::string>{c.blocker}) << "a failed command left output behind";
}

// Each blocker is the exact name the command would write, or nothing would be in its way. For make
// and extract it blocks one output among several, which is what puts the all-or-nothing rule to
// the test.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputBlocked,
    ::testing::Values(BlockedCase{"MakeThePlayer", "S",
                                  [](const TempDir& d, std::ostream& out, std::ostream& err) {
                                    // The player is called S after the name in show.toml, not
                                    // after the toml file.
                                    return RunMake(d.Path("show.toml"), d.Path("out"), d.Path("template"), false, out,
                                                   err);
                                  }},
                      BlockedCase{"DemoThePlayer", "GALVORN",
                                  [](const TempDir& d, std::ostream& out, std::ostream& err) {
                                    return RunDemo(d.Path("out"), d.Path("template"), false, out, err);
                                  }},
                      BlockedCase{"ExtractTheSecondPicture", "slide02.png",
                                  [](const TempDir& d, std::ostream& out, std::ostream& err) {
                                    return RunExtract(d.Path("S.exe"), d.Path("out"), false, out, err);
                                  }},
                      BlockedCase{"StampIntoADirectory", "S",
                                  [](const TempDir& d, std::ostream& out, std::ostream& err) {
                                    // The output is the directory out, so the name S from S.exe is
                                    // appended and out/S is what collides.
                                    return RunStamp(d.Path("S.exe"), d.Path("out"), std::nullopt, d.Path("template"),
                                                    false, out, err);
                                  }},
                      BlockedCase{"SheetOntoADirectory", "sheet.png",
                                  [](const TempDir& d, std::ostream& out, std::ostream& err) {
                                    return RunSheet(d.Path("S.exe"), d.Path("out/sheet.png"), false, out, err);
                                  }}),
    [](const auto& test) { return std::string(test.param.label); });

// The other tests stamp a fake template; this one uses the player from the build, so its marker
// must be present and found.
TEST(StampBuiltPlayer, TheRealTemplateTakesTheName) {
  TempDir dir;
  WriteBytes(dir.Path("HOLIDAY.exe"), kPlain);
  std::ostringstream out, err;
  ASSERT_EQ(RunStamp(dir.Path("HOLIDAY.exe"), std::nullopt, std::nullopt, BuiltPlayer(), false, out, err), kExitOk)
      << err.str();
  std::vector<uint8_t> player = ReadBytes(dir.Path("HOLIDAY")), original = ReadBytes(BuiltPlayer());
  // Must hold before the loop below, which uses one index for both files.
  ASSERT_EQ(player.size(), original.size());
  std::vector<uint8_t> field = StampedNameField(player);
  EXPECT_EQ(std::string(field.begin(), field.end()), "\x0bHOLIDAY    ");
  size_t differing = 0;
  for (size_t i = 0; i < player.size(); ++i) differing += player[i] != original[i];
  // The length byte is 11 before and after, so it does not count. All eleven characters do,
  // because neither the letters of HOLIDAY nor the four blanks match what the template holds in
  // the same places.
  EXPECT_EQ(differing, 11u) << "only the eleven characters of the name field change";
}

}  // namespace
