// Files that are no show at all are refused in one line by every command that reads a show,
// while a damaged show is still listed with its warnings; info --check turns those warnings
// into an exit code, and info's notes tell of colours the screen will show wrongly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "tools/extract_command.h"
#include "tools/info_command.h"
#include "tools/sheet_command.h"
#include "tools/stamp_command.h"
#include "inspect/info_listing.h"
#include "inspect/show_reader.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

// Bytes like a program's: an ELF header, then filler from a fixed seed.
std::vector<uint8_t> ProgramLike(size_t size, uint32_t seed) {
  // Size must be at least 8, since the header is copied over the start without a check; the
  // callers here ask for 25001 bytes or more.
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    // Unsigned arithmetic wraps at 32 bits, which gives the same sequence for a seed on every
    // platform. The byte is taken from the top of the word because the low bits of such a
    // generator repeat after a short cycle.
    seed = seed * 1664525u + 1013904223u;
    bytes[i] = uint8_t(seed >> 24);
  }
  const uint8_t elf[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
  std::copy(std::begin(elf), std::end(elf), bytes.begin());
  return bytes;
}

// The bytes come from a function, so a large file is built only when its test runs and not when
// the cases are registered. The reason is matched as the beginning of what the command says, so it
// may stop before details that depend on the bytes.
struct NotShowCase {
  const char* label;
  std::function<std::vector<uint8_t>()> file;
  const char* why;
};

void PrintTo(const NotShowCase& c, std::ostream* os) { *os << c.label; }

class NotAShow : public ::testing::TestWithParam<NotShowCase> {};

TEST_P(NotAShow, EveryCommandThatReadsAShowRefusesItInOneLine) {
  const NotShowCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.Path("FILE.exe"), c.file());
  // A valid template is in place so that stamp has no other reason to fail: the refusal must come
  // from the file it was asked to stamp.
  WriteBytes(dir.Path("template"), FakePlayerTemplate());
  const std::string file = dir.Path("FILE.exe");
  using Command = std::function<int(std::ostream&, std::ostream&)>;
  // The commands take different arguments, so each is wrapped to need only its two streams. The
  // wrappers hold references to file and dir, which is sound because they run before the test
  // returns.
  const std::pair<const char*, Command> commands[] = {
      {"info", [&](std::ostream& o, std::ostream& e) { return RunInfo(file, false, false, o, e); }},
      {"info --json", [&](std::ostream& o, std::ostream& e) { return RunInfo(file, true, false, o, e); }},
      {"sheet", [&](std::ostream& o, std::ostream& e) { return RunSheet(file, dir.Path("out/s.png"), false, o, e); }},
      {"extract", [&](std::ostream& o, std::ostream& e) { return RunExtract(file, dir.Path("out"), false, o, e); }},
      {"stamp",
       [&](std::ostream& o, std::ostream& e) {
         return RunStamp(file, dir.Path("out/P"), std::nullopt, dir.Path("template"), false, o, e);
       }},
  };
  for (const auto& [name, run] : commands) {
    std::ostringstream out, err;
    EXPECT_EQ(run(out, err), kExitBadInput) << name;
    // Output has to stay empty even for info --json, so a program reading it never gets half a
    // document before the refusal.
    EXPECT_EQ(out.str(), "") << name;
    const std::string said = err.str();
    EXPECT_EQ(said.rfind("pictavo: " + file + ": not a show file: " + c.why, 0), 0u) << name << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << name;
    // The directory is checked after each command, so the first one that creates it is named in
    // the failure.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("out"))) << name;
  }
}

// The cases fail at successive stages: no bytes, too few to reach the slide count at byte 25000, a
// count followed by a first record that makes no sense, and a count of 0 with data behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotAShow,
    ::testing::Values(NotShowCase{"Empty", [] { return std::vector<uint8_t>(); }, "the file is empty"},
                      NotShowCase{"ShorterThanTheSlideTable", [] { return std::vector<uint8_t>(24000, 0); },
                                  "the file is 24000 bytes long and ends before the slide count at byte 25000"},
                      NotShowCase{"AProgram", [] { return ProgramLike(140000, 7); }, "the first slide record's"},
                      NotShowCase{"APng",
                                  [] {
                                    // Four bytes for each of 400 x 300 pixels, filled with noise
                                    // because noise hardly compresses. The PNG stays far longer
                                    // than 25000 bytes and so is judged by its first slide record,
                                    // not by its length.
                                    Drawing noise{400, 300, std::vector<uint8_t>(400 * 300 * 4)};
                                    uint32_t seed = 1;
                                    for (uint8_t& b : noise.rgba)
                                      b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
                                    return Encode(noise, Encoding::PngRgb);
                                  },
                                  "the first slide record's"},
                      NotShowCase{"ZeroCountWithBytesBehind",
                                  [] {
                                    std::vector<uint8_t> f = authoring::BuildShowFile({FixtureEntry(1)});
                                    // Only the count changes; the record and picture of the one
                                    // slide stay in the file. They are the 15239 bytes the message
                                    // speaks of, counted from byte 25001.
                                    f[SlideTableOffset] = 0;
                                    return f;
                                  },
                                  "its slide count at byte 25000 is 0, yet 15239 bytes follow it"}),
    [](const auto& test) { return std::string(test.param.label); });

// The rule holds for files it was not written against: many programs' worth of bytes.
TEST(NotAShow, ProgramLikeBytesOfAnySizeAreNeverTakenForAShow) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    // Sizes run from 25001 up to 225000 at most; seed 1 gives 32920. Every file therefore reaches
    // past the slide count, and being too short can never be the reason it is refused.
    size_t size = 25001 + (size_t(seed) * 7919) % 200000;
    EXPECT_TRUE(NotAShowReason(ProgramLike(size, seed)).has_value()) << seed;
  }
  // A real program is tried where the system has one at this path; elsewhere the check is skipped
  // and the generated files carry the test.
  if (std::filesystem::exists("/bin/ls")) {
    EXPECT_TRUE(NotAShowReason(ReadBytes("/bin/ls")).has_value());
  }
}

// The damage is done in place to a whole show of three slides. A null warning means that none is
// expected, so --check must succeed as well.
struct DamagedCase {
  const char* label;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* warning;
};

TEST(DamagedShow, IsStillListedWithItsWarningsAndCheckSaysSo) {
  // CutShort removes the last 100 bytes, which belong to the picture of slide 3. CountOver70
  // claims 200 slides in a file that holds three, so the records run out. EmptyShow ends where the
  // first record would begin and has a count of 0; with nothing behind the count that is a proper
  // show without slides, unlike the same count with bytes after it, which is refused.
  const DamagedCase cases[] = {
      {"Whole", [](std::vector<uint8_t>&) {}, nullptr},
      {"CutShort", [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); }, "slide 3: the image block"},
      {"CutInTheRecords", [](std::vector<uint8_t>& f) { f.resize(RecordStart(2) + 100); },
       "the file ends inside the record of slide 2"},
      {"CountOver70", [](std::vector<uint8_t>& f) { f[SlideTableOffset] = 200; },
       "the file ends inside the record of slide"},
      {"EmptyShow", [](std::vector<uint8_t>& f) { f.resize(RecordStart(1)), f[SlideTableOffset] = 0; }, nullptr},
  };
  for (const DamagedCase& c : cases) {
    TempDir dir;
    std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2), FixtureEntry(3)});
    c.damage(show);
    WriteBytes(dir.Path("S.exe"), show);
    EXPECT_FALSE(NotAShowReason(show).has_value()) << c.label;
    for (bool check : {false, true}) {
      std::ostringstream out, err;
      int code = RunInfo(dir.Path("S.exe"), false, check, out, err);
      // The condition groups as (check && warning): the exit code is bad only when --check is
      // given and a warning exists. The listing itself is expected with either setting.
      EXPECT_EQ(code, check && c.warning ? kExitBadInput : kExitOk) << c.label << (check ? " --check" : "");
      // Warnings belong to the listing on the output stream; the error stream stays empty even
      // when the exit code is bad.
      EXPECT_EQ(err.str(), "") << c.label;
      EXPECT_EQ(out.str().rfind("S.exe: ", 0), 0u) << c.label;
      if (c.warning) {
        EXPECT_NE(out.str().find("warning: " + std::string(c.warning)), std::string::npos) << out.str();
      }
    }
  }
}

TEST(InfoJson, CarriesItsFormatVersion) {
  // The comparison fixes the order of the keys too: the format number comes first, ahead of the
  // file name.
  std::string text = InfoJson("s.exe", authoring::BuildShowFile({FixtureEntry(1)}));
  EXPECT_EQ(text.rfind("{\n  \"format\": 1,\n  \"file\": \"s.exe\",", 0), 0u) << text;
}

// A slide whose palette has a black colour 0, so that only the notes under test appear.
authoring::SlideEntry BlackZero(int id) {
  authoring::SlideEntry e = FixtureEntry(id);
  // A palette holds three bytes for each colour, red, green and blue, so the first three are
  // colour 0.
  e.palette[0] = e.palette[1] = e.palette[2] = 0;
  return e;
}

TEST(InfoNotes, ADirectChangeIntoOtherColoursAndAColourZeroThatIsNotBlack) {
  struct Case {
    const char* label;
    std::function<void(std::vector<authoring::SlideEntry>&)> change;
    std::vector<std::string> notes;
  };
  // The direct flag on a slide concerns the change that leaves it. Set on slide 1 it brings in
  // slide 2 under slide 1's palette, and on slide 3 it brings in slide 1, because the show runs
  // round. That is why a note names the slide after the one whose flag was set.
  const Case cases[] = {
      {"Plain", [](std::vector<authoring::SlideEntry>&) {}, {}},
      {"DirectIntoOtherColours",
       [](std::vector<authoring::SlideEntry>& e) { e[0].direct_flag = 1; },
       {"slide 2: it comes in by a direct change and plays in the palette of slide 1, which differs from its own in "}},
      {"DirectIntoTheSameColours",
       [](std::vector<authoring::SlideEntry>& e) {
         e[0].direct_flag = 1;
         // The fixtures have different palettes, so the whole palette is copied to make the two
         // slides agree; otherwise the direct change would raise a note.
         std::copy(e[0].palette, e[0].palette + kDacBytes, e[1].palette);
       },
       {}},
      // Colours that slide 2 never draws may differ.
      {"DirectWithOnlyUnusedColoursDiffering",
       [](std::vector<authoring::SlideEntry>& e) {
         e[0].direct_flag = 1;
         std::copy(e[0].palette, e[0].palette + kDacBytes, e[1].palette);
         // Index 3 * 200 is the red of colour 200. Flipping its lowest bit makes it differ from
         // the copied value whatever that was.
         e[1].palette[3 * 200] ^= 1;
       },
       {}},
      {"LastDirectIntoTheFirst",
       [](std::vector<authoring::SlideEntry>& e) { e[2].direct_flag = 1; },
       {"slide 1: it comes in by a direct change and plays in the palette of slide 3, which differs"}},
      {"ColourZeroNotBlack",
       [](std::vector<authoring::SlideEntry>& e) { e[1].palette[1] = 63; },
       {"slide 2: colour 0 of its palette is not black: changes through black show this colour: 0 255 0"}},
      // A palette that is never set, because its slide always comes in directly, shows no colour
      // 0 at a change through black; but the slide draws with colour 0 in the other palette.
      {"ColourZeroOfAPaletteNeverSet",
       [](std::vector<authoring::SlideEntry>& e) {
         e[0].direct_flag = 1;
         std::copy(e[0].palette, e[0].palette + kDacBytes, e[1].palette);
         // Index 1 is the green of colour 0, and 63 is the highest value of a 6-bit VGA colour.
         // After the copy this is the sole difference between the palettes, hence 1 of 16 colours,
         // and the note about a colour 0 that is not black must not appear beside it.
         e[1].palette[1] = 63;
       },
       {"slide 2: it comes in by a direct change and plays in the palette of slide 1, which differs from its own in "
        "1 of the 16 colours it uses"}},
  };
  for (const Case& c : cases) {
    std::vector<authoring::SlideEntry> entries = {BlackZero(1), BlackZero(2), BlackZero(3)};
    c.change(entries);
    ShowInspection info = InspectShow(authoring::BuildShowFile(entries));
    // The count is asserted first: it catches notes nobody expected, and it keeps the loop below
    // from indexing past the end of the list.
    ASSERT_EQ(info.notes.size(), c.notes.size())
        << c.label << ": " << (info.notes.empty() ? "" : info.notes[0].message);
    for (size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_EQ(info.notes[i].message.rfind(c.notes[i], 0), 0u) << c.label << ": " << info.notes[i].message;
  }
}

TEST(Extract, OverwritesNothingWithoutForce) {
  TempDir dir;
  WriteBytes(dir.Path("S.exe"), authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)}));
  std::ostringstream out, err;
  ASSERT_EQ(RunExtract(dir.Path("S.exe"), dir.Path("x"), false, out, err), kExitOk) << err.str();
  // These 8 bytes stand for a user's work, and their length is what the last check uses to tell
  // whether the file was replaced.
  WriteText(dir.Path("x/show.toml"), "my edits");
  // The order of the names matters. In the first round slide02.png and show.toml are both in the
  // way and the picture is reported; it is then deleted, so that in the second round only
  // show.toml is left to stop the command.
  for (const char* victim : {"slide02.png", "show.toml"}) {
    // With the first picture gone, an extract that wrote files as it went would create it again
    // before meeting the one in its way. Its absence afterwards shows that all targets were
    // checked before anything was written. In the second round it is already missing, and remove
    // simply returns false.
    std::filesystem::remove(dir.Path("x/slide01.png"));
    std::ostringstream o, e;
    EXPECT_EQ(RunExtract(dir.Path("S.exe"), dir.Path("x"), false, o, e), kExitBadInput);
    EXPECT_NE(e.str().find(dir.Path("x/") + victim + ": exists already; give --force to replace it"), std::string::npos)
        << e.str();
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x/slide01.png"))) << "a refused extract wrote a picture";
    std::filesystem::remove(dir.Path("x/slide02.png"));
  }
  std::ostringstream o, e;
  EXPECT_EQ(RunExtract(dir.Path("S.exe"), dir.Path("x"), true, o, e), kExitOk) << e.str();
  EXPECT_NE(ReadBytes(dir.Path("x/show.toml")).size(), 8u);
}

}  // namespace
