// The manifest: what a plain one means, and each thing make refuses, with the line, slide and
// field named, and nothing written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/real6.h"
#include "tests/tools/tools_fixture.h"
#include "tools/make_command.h"
#include "authoring/manifest.h"
#include "authoring/manifest_nesting.h"
#include "authoring/png_io.h"
#include "authoring/show_rules.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace tools_test;

// The first slide gives nothing but its image, so the values checked on it are the defaults: no
// effect set, no direct change, 3 seconds and no form chosen. The second spells out the other
// fields, with one effect by name and one by number; both end as numbers, "randomrows" as 8 and 7
// as itself.
TEST(Manifest, DefaultsAndSpellings) {
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest(R"(name = "SHOW"
[[slides]]
image = "a.png"
[[slides]]
image = "b.png"
in = "randomrows"
out = 7
duration = 2
direct = true
options = "FX"
form = "stored"
)",
                            "show.toml", &m, &error))
      << error;
  EXPECT_EQ(m.name, "SHOW");
  ASSERT_EQ(m.slides.size(), 2u);
  EXPECT_FALSE(m.slides[0].in_effect.has_value());
  EXPECT_FALSE(m.slides[0].direct);
  EXPECT_EQ(m.slides[0].duration, 3.0);
  EXPECT_EQ(m.slides[0].form, std::nullopt);
  EXPECT_EQ(m.slides[1].in_effect, 8);
  EXPECT_EQ(m.slides[1].out_effect, 7);
  EXPECT_EQ(m.slides[1].duration, 2.0);
  EXPECT_TRUE(m.slides[1].direct);
  EXPECT_EQ(m.slides[1].options, "FX");
  EXPECT_EQ(m.slides[1].form, BlockForm::Stored);
}

TEST(Manifest, TextsAreCodePage437) {
  Manifest m;
  std::string error;
  // The name and the first two characters of the description reach the parser as UTF-8 bytes. The
  // doubled backslash matters: it hands the parser a TOML escape for character 1, not the raw
  // control byte, which TOML does not allow inside a string.
  ASSERT_TRUE(
      ParseManifest("name = \"S\"\n[[slides]]\nimage = \"a.png\"\nname = \"Caf\xC3\xA9\"\n"
                    "description = \"\xE2\x96\x88\xE2\x96\x91 \\u0001\"\n",
                    "show.toml", &m, &error))
      << error;
  // Two UTF-8 bytes, C3 A9, become the single code page byte 82, so a text's length after parsing
  // counts characters as DOS shows them.
  EXPECT_EQ(m.slides[0].name, "Caf\x82");
  // The full block U+2588 becomes DB and the light shade U+2591 becomes B0, while the space and
  // control character 1 keep their values.
  EXPECT_EQ(m.slides[0].description, "\xDB\xB0 \x01");
}

// The player opens NAME.exe, cut to 12 characters, so a longer name would make a show it never finds.
TEST(ShowName, AtMostEightCharacters) {
  // The refused names share this ending; each case adds only the quoted name and its length in
  // front of it, so a change to the wording is made here once.
  const std::string why =
      " characters; a show name has at most 8 characters: the player opens NAME.exe as a DOS file name";
  struct Case {
    std::string name;
    std::string error;  // empty when accepted
  } cases[] = {
      {"ABCDEFGH", ""},
      {"A B", ""},
      {"ABCDEFGHI", "the show name \"ABCDEFGHI\" has 9" + why},
      {"ABCDEFGHIJK", "the show name \"ABCDEFGHIJK\" has 11" + why},
      {"TWELVE_CHARS", "the show name \"TWELVE_CHARS\" has 12" + why},
  };
  for (const Case& c : cases) {
    std::string error;
    // An empty expected error stands for acceptance, so one field drives both checks: the result
    // must be true exactly when no text is expected, and an accepted name must leave the error
    // string empty.
    EXPECT_EQ(CheckShowName(c.name, &error), c.error.empty()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(Manifest, FormattedManifestParsesBackToTheSameSlides) {
  Manifest m;
  m.name = "ROUND";
  ManifestSlide s;
  s.image = "x \"quoted\".png";
  // A control character, a byte above 7F and DEL: the formatter has to turn each into something
  // TOML can carry, and the parser has to bring back the same three bytes. The quotes in the image
  // name and the backslash in the description test escaping in the same way.
  s.name = "\x01\x82\x7F";
  s.description = "back\\slash";
  // Effect 0 is a real choice and differs from an effect that is not set, so a formatter that
  // tested the number instead of has_value() would lose it here. The 11 sits just below 12, which
  // the table of refusals expects to be unknown.
  s.in_effect = 0;
  s.out_effect = 11;
  s.direct = true;
  // The duration passes through Real6 first, because 0.1 has no exact binary form and the two
  // formats round it differently. The slide then holds a value the 6-byte format can store, and
  // the trip through text can be expected to lose nothing.
  Real6 r;
  ASSERT_TRUE(Real6FromDouble(0.1, &r));
  s.duration = Real6ToDouble(r);
  s.options = "XF";
  s.form = BlockForm::RunLength;
  // The kept fields are compared one by one after the trip. The last reserved byte is FF, so a
  // byte treated as signed on its way to hexadecimal and back would show up.
  s.kept.mode_number = 13;
  s.kept.reserved = std::array<uint8_t, 4>{1, 2, 3, 0xFF};
  s.kept.image_offset = 40000;
  m.slides.push_back(s);
  Manifest back;
  std::string error;
  std::string text = FormatManifest(m);
  ASSERT_TRUE(ParseManifest(text, "show.toml", &back, &error)) << error << "\n" << text;
  ASSERT_EQ(back.slides.size(), 1u);
  const ManifestSlide& b = back.slides[0];
  EXPECT_EQ(b.image, s.image);
  EXPECT_EQ(b.name, s.name);
  EXPECT_EQ(b.description, s.description);
  EXPECT_EQ(b.in_effect, s.in_effect);
  EXPECT_EQ(b.out_effect, s.out_effect);
  // The shortest decimal that reads back as the same 6-byte real.
  Real6 back_r;
  ASSERT_TRUE(Real6FromDouble(b.duration, &back_r));
  EXPECT_EQ(0, std::memcmp(back_r.bytes, r.bytes, 6));
  // The newline in the searched text matters: it ends the number right after 0.1, so a longer
  // decimal such as 0.10000000000036 would not match.
  EXPECT_NE(text.find("duration = 0.1\n"), std::string::npos) << text;
  EXPECT_EQ(b.options, s.options);
  EXPECT_EQ(b.form, s.form);
  EXPECT_EQ(b.kept.mode_number, s.kept.mode_number);
  EXPECT_EQ(b.kept.reserved, s.kept.reserved);
  EXPECT_EQ(b.kept.image_offset, s.kept.image_offset);
}

TEST(Manifest, DurationsAreWrittenWithTheirShortestExactDecimal) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Apart from 3.0, 2.5 and -1.25, the values are powers of two: 2 to the -10, to the 70 and to
  // the -60. All have so few significant bits that Real6 holds them exactly, so the text shows the
  // formatting alone. A whole number keeps its ".0", which makes TOML read it as a float and not
  // as an integer. The negative value is only formatted here; make refuses such a duration.
  for (const Case& c : {Case{3.0, "3.0"}, Case{2.5, "2.5"}, Case{-1.25, "-1.25"}, Case{0.0009765625, "0.0009765625"},
                        Case{0x1p70, "1180591620717411303424.0"}, Case{0x1p-60, "8.673617379884035e-19"}}) {
    Real6 r;
    ASSERT_TRUE(Real6FromDouble(c.seconds, &r));
    EXPECT_EQ(TomlFloat(Real6ToDouble(r)), c.text);
  }
  // 2.7 has no exact Real6; the nearest one needs more digits, and they read back exactly.
  Real6 r;
  ASSERT_TRUE(Real6FromDouble(2.7, &r));
  std::string text = TomlFloat(Real6ToDouble(r));
  // The value is the nearest Real6 to 2.7, which is a different double from 2.7 itself. Text that
  // said "2.7" would therefore have rounded the difference away.
  EXPECT_NE(text, "2.7");
  EXPECT_EQ(std::stod(text), Real6ToDouble(r));
  // A double needs at most 17 significant digits to read back exactly. With the decimal point that
  // makes 18 characters for a number between 1 and 10, so 20 or more would mean needless digits.
  EXPECT_LT(text.size(), 20u);
}

// Levels of nesting written out: open, levels times middle, close.
std::string Nested(const std::string& open, const std::string& middle, const std::string& close, int levels) {
  std::string text = open;
  for (int i = 0; i < levels; ++i) text += middle;
  return text + close;
}

// The depth counts each level the parser would descend, and nothing inside strings or comments,
// so a manifest as deep as the limit is still read.
TEST(ManifestNesting, CountsLevelsOutsideStringsAndComments) {
  // Keys, brackets and braces add up against a limit of 4. The header [a.b.c.d] has four keys and
  // passes, but [[a.b.c.d]] is one level deeper because an array of tables adds its own. In the
  // same way x = [[[1]]] is the key plus three arrays, four in all, and a fourth bracket makes
  // five. When an array spreads over several lines, the answer is the line of the bracket that
  // goes too deep, not the line where the value began.
  struct Case {
    std::string text;
    int line;  // where it goes deeper than 4; 0 for never
  } cases[] = {
      {"a.b.c.d = 1\n", 0},
      {"a.b.c.d.e = 1\n", 1},
      {"x = 1\n[a.b.c.d]\n", 0},
      {"x = 1\n[a.b.c.d.e]\n", 2},
      {"[[a.b.c]]\n", 0},
      {"[[a.b.c.d]]\n", 1},
      {"x = [[[1]]]\n", 0},
      {"x = [[[[1]]]]\n", 1},
      {"x = [\n [\n  [\n   [1]]]]\n", 4},
      {"x = {a = {b = {c = 1}}}\n", 0},
      {"x = {a.b = 1, c.d = 1, e.f = 1, g.h = 1}\n", 0},
      {"x = {a.b.c.d = 1}\n", 1},
      {"x = 1.5e3\ny = [1.5, 2.5, 3.5, 4.5, 5.5]\n", 0},
      {"x = \"a.b.c.d.e[[[[[{{{{\"\n", 0},
      {"x = 'a.b.c.d.e[[[['\n", 0},
      {"x = \"\"\"\n[[[[[\n\\\"\"\"\"\n[a.b.c.d.e]\n", 4},
      {"x = '''\n]]]]].....\n'''\n", 0},
      {"# [a.b.c.d.e]\nx = 1 # [[[[[\n", 0},
      {"\"a.b.c.d.e\" = 1\n", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LineNestedDeeperThan(c.text, 4), c.line) << c.text;
  // The key x is the first level, so one bracket fewer than the limit reaches it exactly. The
  // brackets are left open on purpose or not at all matter: the scan counts what is opened and
  // reports 0 without asking for balance.
  std::string deepest = "name = \"SHOW\"\n" + Nested("x = ", "[", "1", kDeepestManifestNesting - 1) + "\n";
  EXPECT_EQ(LineNestedDeeperThan(deepest, kDeepestManifestNesting), 0);
  EXPECT_EQ(LineNestedDeeperThan(deepest + "y = " + Nested("", "[", "", 32), kDeepestManifestNesting), 3);
}

struct ErrorCase {
  const char* label;
  std::string manifest;
  std::string message;  // expected in the error text
};

// GoogleTest finds this overload by the argument's type and prints the label for a parameter.
// Without it a failure would dump the case's raw bytes, and some manifests here are tens of
// thousands of characters long.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class ManifestRefused : public ::testing::TestWithParam<ErrorCase> {};

// Each slide takes two lines plus whatever extra adds, and extra is repeated in every slide. It
// must end in a newline, or the next slide's header would run on from it.
std::string Slides(int n, const std::string& extra = "") {
  std::string text;
  for (int i = 0; i < n; ++i) text += "[[slides]]\nimage = \"good.png\"\n" + extra;
  return text;
}

const std::string kOne = "name = \"SHOW\"\n[[slides]]\nimage = \"good.png\"\n";

// Every case runs in a fresh directory with the same pictures and player, so the manifest is the
// only thing that changes from one case to the next.
TEST_P(ManifestRefused, NamesTheProblemAndWritesNothing) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  WriteBytes(dir.Path("good.png"), FixturePng(1));
  IndexedImage small;
  small.width = 10;
  small.height = 10;
  small.indices.assign(100, 0);
  small.palette = {{0, 0, 0}};
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodeIndexedPng(small, &png, &error));
  WriteBytes(dir.Path("small.png"), png);
  // Nothing ever writes to this FIFO. An ordinary open for reading would wait for a writer and
  // hang the test, so make has to look at the kind of file before it opens it.
  ASSERT_EQ(mkfifo(dir.Path("fifo.png").c_str(), 0600), 0);
  IndexedImage noise;
  noise.width = 320;
  noise.height = 200;
  // Each pixel is 138 above the one before, modulo 251, because 7919 leaves 138 when divided by
  // 251. Neighbours in this order are therefore never equal and run-length coding finds no runs to
  // shorten. The values reach 250, which is why the palette needs more than 250 entries; that its
  // colours are all alike does not matter.
  for (int i = 0; i < 64000; ++i) noise.indices.push_back(uint8_t((i * 7919) % 251));
  noise.palette.assign(256, {1, 2, 3});
  ASSERT_TRUE(EncodeIndexedPng(noise, &png, &error));
  WriteBytes(dir.Path("noise.png"), png);
  WriteBytes(dir.Path("player"), FakePlayerTemplate());
  WriteText(dir.Path("show.toml"), c.manifest);

  std::ostringstream out, err;
  EXPECT_EQ(RunMake(dir.Path("show.toml"), dir.Path("out"), dir.Path("player"), false, out, err), kExitBadInput);
  const std::string text = err.str();
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  // Searching backwards from position 0 can match only at the very start, so this tests a prefix
  // without scanning the rest of the text.
  EXPECT_EQ(text.rfind("pictavo: " + dir.Path("show.toml"), 0), 0u) << text;
  // One newline means one line of output, even where the manifest puts control characters into a
  // name that the message quotes.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out"))) << "make wrote output for a manifest it refused";
}

// Many cases sit just past a limit: 71 slides of 70, a description of 26 characters of 25, effect
// 12. A kept offset of 7900 leaves 52 bytes before the name field at 7952, too few for the
// picture's block. Cases with escapes expect them spelled out, as in \x1b, so the terminal never
// receives the raw byte. In the last case eight inline tables with five keys each give 40 levels
// although only eight braces are open. The labels become test names, so they must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRefused,
    ::testing::Values(
        ErrorCase{"NotToml", "name = \"SHOW\"\n[[slides]\n", "show.toml:2:"},
        ErrorCase{"NoName", Slides(1), "field \"name\": missing"},
        ErrorCase{"NameTooLong", "name = \"NINECHARS\"\n" + Slides(1),
                  "show.toml:1: field \"name\": the show name \"NINECHARS\" has 9 characters; a show name has at "
                  "most 8 characters: the player opens NAME.exe as a DOS file name"},
        ErrorCase{"NameWithSlash", "name = \"A/B\"\n" + Slides(1), "path separator"},
        ErrorCase{"TemplateName", "name = \"ZZZSHOW\"\n" + Slides(1), "begins with ZZZ"},
        ErrorCase{"NameNotAscii", "name = \"K\xC3\xB6ln\"\n" + Slides(1), "printable ASCII"},
        ErrorCase{"NoSlides", "name = \"SHOW\"\n", "field \"slides\": missing"},
        ErrorCase{"SeventyOneSlides", "name = \"SHOW\"\n" + Slides(71), "71 slides; a show holds at most 70"},
        ErrorCase{"UnknownEffectName", kOne + "out = \"Dissolve\"\n",
                  "show.toml:4: slide 1, field \"out\": unknown effect \"Dissolve\""},
        ErrorCase{"UnknownEffectNumber", kOne + "in = 12\n", "slide 1, field \"in\": unknown effect 12"},
        ErrorCase{"EffectOfWrongType", kOne + "in = true\n", "expected an effect name or number"},
        ErrorCase{"SlideNameTooLong", kOne + "name = \"ABCDEFGHIJ\"\n",
                  "field \"name\": \"ABCDEFGHIJ\" is 10 characters long; at most 9 fit"},
        ErrorCase{"DescriptionTooLong", kOne + "description = \"" + std::string(26, 'd') + "\"\n",
                  "field \"description\": \"" + std::string(26, 'd') + "\" is 26 characters long; at most 25"},
        ErrorCase{"OptionsTooLong", kOne + "options = \"FXFXFX\"\n", "field \"options\": \"FXFXFX\" is 6"},
        ErrorCase{"NotCodePage437", kOne + "name = \"\xE5\x90\x8D\"\n", "U+540D has no form in the DOS code page 437"},
        ErrorCase{"DurationNotANumber", kOne + "duration = \"3\"\n",
                  "field \"duration\": expected a number of seconds, found a string"},
        ErrorCase{"DurationTooLarge", kOne + "duration = 1e40\n", "beyond the show's number format"},
        ErrorCase{"DirectNotABoolean", kOne + "direct = 1\n", "field \"direct\": expected true or false"},
        ErrorCase{"UnknownKey", kOne + "durtion = 3\n", "slide 1, unknown key \"durtion\""},
        ErrorCase{"UnknownForm", kOne + "form = \"zip\"\n", "unknown form \"zip\""},
        ErrorCase{"NoImage", "name = \"SHOW\"\n[[slides]]\nname = \"X\"\n", "slide 1, field \"image\": missing"},
        ErrorCase{"ImageMissing", "name = \"SHOW\"\n[[slides]]\nimage = \"gone.png\"\n",
                  "show.toml:3: slide 1, field \"image\": "},
        ErrorCase{"KeepIndicesOfAnotherSize",
                  "name = \"SHOW\"\n[[slides]]\nimage = \"small.png\"\nkeep_indices = true\n",
                  "show.toml:4: slide 1, field \"keep_indices\": small.png is a PNG picture of 10 x 10 pixels; only an "
                  "indexed PNG of 320 x 200 has colour numbers to keep"},
        ErrorCase{"ImageNotAPicture", "name = \"SHOW\"\n[[slides]]\nimage = \"show.toml\"\n",
                  "show.toml: not a picture pictavo can read (PNG, JPEG, GIF, BMP or WebP)"},
        ErrorCase{"DurationZero", kOne + "duration = 0\n",
                  "show.toml:4: slide 1, field \"duration\": the duration 0 s is not above 0 and below 1000000"},
        ErrorCase{"DurationNegative", kOne + "duration = -2.5\n", "the duration -2.5 s is not above 0"},
        ErrorCase{"DurationAMillion", kOne + "duration = 1e6\n", "the duration 1000000 s is not above 0 and below"},
        ErrorCase{
            "OptionsOtherLetter", kOne + "options = \"Fx\"\n",
            "field \"options\": \"Fx\" holds \"x\"; the options are F (status byte 1 while the slide runs) and X"},
        ErrorCase{"UnknownFit", kOne + "fit = \"fill\"\n",
                  "field \"fit\": unknown fit \"fill\": use contain, cover or stretch"},
        ErrorCase{"UnknownGravity", kOne + "fit = \"cover\"\ngravity = \"up\"\n",
                  "unknown gravity \"up\": use center, top"},
        ErrorCase{"GravityWithoutCover", kOne + "gravity = \"top\"\n",
                  "field \"gravity\": gravity chooses the part that fit = \"cover\" keeps"},
        ErrorCase{"PaletteWithoutName", kOne + "palette = \"shared:\"\n", "\"shared:\" names no palette"},
        ErrorCase{"DitherNotABoolean", kOne + "dither = \"no\"\n", "field \"dither\": expected true or false"},
        ErrorCase{"RunLengthTooLarge", "name = \"SHOW\"\n[[slides]]\nimage = \"noise.png\"\nform = \"run-length\"\n",
                  "show.toml:4: slide 1, field \"form\": the run-length form of noise.png takes"},
        ErrorCase{"KeptOffsetOverTheSlideTable", kOne + "[slides.kept]\nimage_offset = 25001\n",
                  "show.toml:5: slide 1, field \"kept.image_offset\": it puts the block over the slide table"},
        ErrorCase{"KeptOffsetOverTheNameField", kOne + "[slides.kept]\nimage_offset = 7900\n",
                  "field \"kept.image_offset\": it puts the block over the name field at byte 7952"},
        ErrorCase{"KeptOffsetPastTheLargestShow", kOne + "[slides.kept]\nimage_offset = 4670900\n",
                  "show.toml:5: slide 1, field \"kept.image_offset\": the block would reach beyond byte 4670901, "
                  "the end of the largest show file"},
        ErrorCase{"ImageIsAFifo", "name = \"SHOW\"\n[[slides]]\nimage = \"fifo.png\"\n",
                  "fifo.png: not a regular file but a FIFO; only a regular file can be read"},
        ErrorCase{"StaleKeptName", kOne + "name = \"NEW\"\n[slides.kept]\nname_field = \"034f4c44000000000000\"\n",
                  "field \"kept.name_field\": it does not hold the slide's name"},
        ErrorCase{"KeptAndVisibleEffect", kOne + "in = 3\n[slides.kept]\nin_effect = 40\n",
                  "the slide also names an in effect"},
        ErrorCase{"BadHex", kOne + "[slides.kept]\nreserved = \"00zz0000\"\n", "\"zz\" is not a hexadecimal byte"},
        ErrorCase{"DurationThatTheShowStoresAsZero", kOne + "duration = 1e-300\n",
                  "show.toml:4: slide 1, field \"duration\": the duration 1e-300 s is too short for the show's number "
                  "format; the shortest it holds is 2.938735877056e-39 s"},
        ErrorCase{"ImageNameWithNul", "name = \"SHOW\"\n[[slides]]\nimage = \"good.png\\u0000.jpg\"\n",
                  "field \"image\": the file name \"good.png\\x00.jpg\" holds a control character"},
        ErrorCase{"BlockNameWithEscape", kOne + "[slides.kept]\nblock = \"b\\u001b[2J.bin\"\n",
                  "field \"kept.block\": the file name \"b\\x1b[2J.bin\" holds a control character"},
        ErrorCase{"EffectNameWithEscape", kOne + "in = \"\\u001b]0;title\\u0007\"\n",
                  "unknown effect \"\\x1b]0;title\\x07\""},
        ErrorCase{"UnknownKeyWithEscape", kOne + "\"\\u001b[31m\" = 1\n", "unknown key \"\\x1b[31m\""},
        // Each way of nesting, far deeper than a parser's stack would take.
        ErrorCase{"DeepTableHeader", kOne + Nested("[", "a.", "a]\n", 35000),
                  "show.toml:4: the manifest nests more than 32 levels deep"},
        ErrorCase{"DeepDottedKey", kOne + Nested("", "a.", "a = 1\n", 35000),
                  "show.toml:4: the manifest nests more than 32 levels deep"},
        ErrorCase{"DeepArray", kOne + "x = " + Nested("", "[", "", 40) + Nested("", "]", "\n", 40),
                  "show.toml:4: the manifest nests more than 32 levels deep"},
        ErrorCase{"DeepInlineTable", kOne + "x = " + Nested("", "{a = ", "1", 40) + Nested("", "}", "\n", 40),
                  "show.toml:4: the manifest nests more than 32 levels deep"},
        ErrorCase{"DeepDottedKeysInInlineTables",
                  kOne + "x = " + Nested("", "{a.a.a.a.a = ", "1", 8) + Nested("", "}", "\n", 8),
                  "show.toml:4: the manifest nests more than 32 levels deep"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
