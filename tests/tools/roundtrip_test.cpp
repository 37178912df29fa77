// Round trips: make, extract and make again give the same file; extract gives back the
// pictures' indices and palettes; and a show written by other means, with every oddity the
// format allows, rebuilds with byte-identical records and blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/vga.h"
#include "player/show_file.h"
#include "tests/tools/tools_fixture.h"
#include "tools/extract_command.h"
#include "tools/make_command.h"
#include "authoring/manifest.h"
#include "authoring/png_io.h"
#include "authoring/show_builder.h"
#include "inspect/show_extract.h"
#include "inspect/show_reader.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

// Slides count from 1, and the records begin one byte after the slide count at SlideTableOffset.
// The pointer leads into the vector's own buffer, so it is good only until the vector is resized
// or replaced, and the file must already hold that record.
SlideRecord* RecordOf(std::vector<uint8_t>& file, int slide) {
  return reinterpret_cast<SlideRecord*>(file.data() + SlideTableOffset + 1 + (slide - 1) * sizeof(SlideRecord));
}

// Runs the make and extract commands in-process inside a temporary directory. GoogleTest builds a
// new fixture for each test, so no test sees another's files or messages.
class RoundTrip : public ::testing::Test {
 protected:
  // Make passes this path to RunMake, so the template has to exist before the first call.
  void SetUp() override { WriteBytes(dir_.Path("player"), FakePlayerTemplate()); }

  // Normal output is dropped and only the exit code and err_ are kept. The finished show lands in
  // out_dir under the manifest's name, such as first/TRIP.exe.
  int Make(const std::string& manifest, const std::string& out_dir) {
    std::ostringstream out;
    int code = RunMake(manifest, out_dir, dir_.Path("player"), false, out, err_);
    return code;
  }
  int Extract(const std::string& show, const std::string& out_dir) {
    std::ostringstream out;
    return RunExtract(show, out_dir, false, out, err_);
  }

  TempDir dir_;
  // Shared by Make and Extract and not cleared between them, so a failure message shows everything
  // reported so far in the test.
  std::ostringstream err_;
};

// The three slides differ on purpose: effects given by name, by number or left out, an exact and a
// default block form, and only the first slide keeping its colour numbers. Tests below check the
// values these settings lead to, so a change here has to be matched there.
const char kManifest[] = R"(name = "TRIP"
[[slides]]
image = "one.png"
name = "ONE"
description = "the first"
in = "PaletteFade"
out = "BoxIn"
duration = 2.7
options = "F"
keep_indices = true

[[slides]]
image = "two.png"
name = "TWO"
in = 0
out = "interleave23"
direct = true
duration = 0.1
form = "stored"

[[slides]]
image = "three.png"
out = "RandomRows"
duration = 5
options = "X"
form = "run-length"
)";

// Compares the first and second make as whole files, then looks inside the first one.
TEST_F(RoundTrip, MakeExtractMakeIsByteIdentical) {
  WriteBytes(dir_.Path("one.png"), FixturePng(1));
  WriteBytes(dir_.Path("two.png"), FixturePng(2));
  WriteBytes(dir_.Path("three.png"), FixturePng(3));
  WriteText(dir_.Path("show.toml"), kManifest);
  ASSERT_EQ(Make(dir_.Path("show.toml"), dir_.Path("first")), kExitOk) << err_.str();
  ASSERT_EQ(Extract(dir_.Path("first/TRIP.exe"), dir_.Path("extracted")), kExitOk) << err_.str();
  // The full listing also proves that no .block files were needed: the pictures and the manifest
  // alone are enough to rebuild a show that make wrote.
  EXPECT_EQ(Listing(dir_.Path("extracted")),
            (std::vector<std::string>{"show.toml", "slide01.png", "slide02.png", "slide03.png"}));
  // This make reads the extracted manifest and its slideNN.png files, not the pictures the first
  // one started from.
  ASSERT_EQ(Make(dir_.Path("extracted/show.toml"), dir_.Path("second")), kExitOk) << err_.str();
  std::vector<uint8_t> first = ReadBytes(dir_.Path("first/TRIP.exe"));
  EXPECT_EQ(first, ReadBytes(dir_.Path("second/TRIP.exe")));

  // Equal files would also result if both runs lost the same setting, so the values asked for in
  // the manifest are checked one by one.
  ShowInspection info = InspectShow(first);
  ASSERT_EQ(info.slides.size(), 3u);
  EXPECT_EQ(info.slides[1].form, BlockForm::Stored);
  EXPECT_EQ(info.slides[2].form, BlockForm::RunLength);
  EXPECT_EQ(info.name_field, "TRIP");
  Real6 r;
  ASSERT_TRUE(Real6FromDouble(2.7, &r));
  // 2.7 has no exact binary value, so the six stored bytes are compared with a fresh conversion
  // instead of comparing numbers.
  EXPECT_EQ(0, std::memcmp(info.slides[0].record.Duration.bytes, r.bytes, 6));
  EXPECT_EQ(SlideInEffect(info.slides[1].record), 0);
  // The manifest's interleave23 is stored as effect number 11.
  EXPECT_EQ(SlideOutEffect(info.slides[1].record), 11);
  EXPECT_EQ(info.slides[1].record.DirectFlag, 1);
  // Slide 3 names no in effect, so 10 is the number make fills in by itself.
  EXPECT_EQ(SlideInEffect(info.slides[2].record), 10);
}

// Slide 1 must come back number for number. Slides 2 and 3 may have their colours renumbered, so
// for them only the colour each pixel shows is compared.
TEST_F(RoundTrip, ExtractGivesBackThePicturesWithColourZeroMadeBlackWhereIndicesAreNotKept) {
  for (int id = 1; id <= 3; ++id)
    WriteBytes(dir_.Path(id == 1 ? "one.png" : id == 2 ? "two.png" : "three.png"), FixturePng(id));
  WriteText(dir_.Path("show.toml"), kManifest);
  ASSERT_EQ(Make(dir_.Path("show.toml"), dir_.Path("made")), kExitOk) << err_.str();
  ASSERT_EQ(Extract(dir_.Path("made/TRIP.exe"), dir_.Path("x")), kExitOk) << err_.str();
  for (int id = 1; id <= 3; ++id) {
    IndexedImage image;
    std::string error;
    char name[32];
    std::snprintf(name, sizeof name, "x/slide%02d.png", id);
    ASSERT_EQ(DecodeIndexedPng(ReadBytes(dir_.Path(name)), &image, &error), PngReadStatus::Ok) << error;
    // The fixture's palette holds 6-bit DAC levels while the PNG holds 8-bit ones, so the expected
    // side goes through DacLevelTo8Bit before each comparison.
    SlidePicture want = FixturePicture(id);
    EXPECT_TRUE(image.screen_aspect) << name << ": no pHYs of the screen's 5:6 pixels";
    ASSERT_EQ(image.palette.size(), 256u);
    if (id == 1) {  // keep_indices: colour for colour as drawn, though colour 0 is not black
      EXPECT_EQ(image.indices, want.pixels);
      for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(image.palette[size_t(c)][size_t(k)], DacLevelTo8Bit(want.palette[3 * c + k])) << c;
      continue;
    }
    EXPECT_EQ(image.palette[0], (std::array<uint8_t, 3>{0, 0, 0})) << id;
    // Both sides look the pixel up in their own palette: the extracted index in the PNG's, the
    // original index in the fixture's. ASSERT stops at the first wrong pixel, which keeps one
    // mistake from printing up to 64000 failures.
    for (size_t i = 0; i < want.pixels.size(); ++i)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(image.palette[image.indices[i]][size_t(k)], DacLevelTo8Bit(want.palette[3 * want.pixels[i] + k]))
            << id << " pixel " << i;
  }
}

// A show written by some other program, and what it does differently from make.
struct ForeignCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores only.
  const char* label;
  std::function<void(std::vector<authoring::SlideEntry>&)> entries;  // before the file is built
  std::function<void(std::vector<uint8_t>&)> file;                   // after
  const char* manifest_line;  // expected in the extracted show.toml; empty for none
};

// GoogleTest finds this by argument type and prints the label; otherwise it would dump the
// struct's raw bytes.
void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

// RoundTrip already derives from testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class ForeignShow : public RoundTrip, public ::testing::WithParamInterface<ForeignCase> {};

// Returns a copy, which the cases below are free to resize.
std::vector<uint8_t> Pixels(int id) { return FixturePicture(id).pixels; }

// Both steps of a case are called without a check, and calling an empty std::function throws, so a
// case that changes nothing at a step passes one of these.
void NoEntryChange(std::vector<authoring::SlideEntry>&) {}
void NoFileChange(std::vector<uint8_t>&) {}

// Builds a show, bends it as the case says, extracts it and makes it again from what was
// extracted. Every oddity therefore has to travel through the manifest, the PNGs or a block file
// to reach the rebuilt show.
TEST_P(ForeignShow, RebuildsWithByteIdenticalRecordsAndBlocks) {
  const ForeignCase& c = GetParam();
  std::vector<authoring::SlideEntry> entries{FixtureEntry(1), FixtureEntry(2, 4.5), FixtureEntry(3, 2.0)};
  // Changes here go through BuildShowFile, which lays out the table and blocks around them;
  // changes by c.file hit the finished bytes and have to keep offsets and sizes consistent
  // themselves.
  c.entries(entries);
  std::vector<uint8_t> original = authoring::BuildShowFile(entries);
  c.file(original);
  // An oddity must still count as a valid show, or the case belongs in BrokenShow. The streamed
  // part runs only when the check fails, so front() is not called on an empty list.
  ASSERT_TRUE(InspectShow(original).problems.empty()) << InspectShow(original).problems.front().message;
  WriteBytes(dir_.Path("foreign.exe"), original);

  ASSERT_EQ(Extract(dir_.Path("foreign.exe"), dir_.Path("x")), kExitOk) << err_.str();
  // The vector that supplies the pointer is a temporary, but it lives until the end of this
  // declaration, by which time the string has copied the text.
  std::string manifest(reinterpret_cast<const char*>(ReadBytes(dir_.Path("x/show.toml")).data()),
                       ReadBytes(dir_.Path("x/show.toml")).size());
  // Looks for a piece of text, not a whole line, so a case may give only the beginning of a long
  // value.
  if (*c.manifest_line) {
    EXPECT_NE(manifest.find(c.manifest_line), std::string::npos) << manifest;
  }
  ASSERT_EQ(Make(dir_.Path("x/show.toml"), dir_.Path("out")), kExitOk) << err_.str() << manifest;
  // The show's name decides the file name and differs between cases, OLDSHOW in one and ABCDEFGH
  // in another, so it is read from the extracted manifest.
  Manifest parsed;
  std::string error;
  ASSERT_TRUE(ParseManifest(manifest, "show.toml", &parsed, &error)) << error;
  std::vector<uint8_t> rebuilt = ReadBytes(dir_.Path("out/" + parsed.name + ".exe"));
  std::string difference;
  // Only records and blocks have to match. The bytes before the table come from the player
  // template in the rebuilt show, and gaps between blocks need not survive.
  EXPECT_TRUE(SameRecordsAndBlocks(original, rebuilt, &difference)) << difference << "\n" << manifest;
  // make lays out only the bytes the records point to.
  EXPECT_LE(rebuilt.size(), original.size()) << manifest;
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignShow,
                         ::
                             testing::
                                 Values(ForeignCase{"AsMakeWritesIt", NoEntryChange, NoFileChange, "[[slides]]"},
                                        ForeignCase{"BytesBehindTheTexts", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // The name is a length byte followed by text, here
                                                      // 02 and S1. Byte 9 lies beyond that text, so a
                                                      // plain name would lose the q (0x71), and the
                                                      // manifest has to spell out all ten bytes: 02 53 31,
                                                      // six zeros, 71.
                                                      RecordOf(f, 1)->Name[9] = 'q';
                                                      RecordOf(f, 2)->Description[25] = 0xFF;
                                                      RecordOf(f, 3)->Options[5] =
                                                          'X';  // behind the text: no X in the options
                                                    },
                                                    "name_field = \"02533100000000000071\""},
                                        ForeignCase{"LengthByteBeyondTheCapacity", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) { RecordOf(f, 2)->Name[0] = 200; },
                                                    "name_field = \"c8"},
                                        ForeignCase{"ReservedBytesAndModeNumber", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // Nothing else in the manifest would carry these
                                                      // bytes, so they are written out in hex under a key
                                                      // of their own.
                                                      std::memcpy(RecordOf(f, 1)->Reserved1, "\x01\x02\x03\x04", 4);
                                                      std::memcpy(RecordOf(f, 2)->Reserved2, "\x09\x09", 2);
                                                      WriteLe16(RecordOf(f, 3)->ModeNumber, 13);
                                                    },
                                                    "reserved = \"01020304\""},
                                        ForeignCase{"EffectsOutsideTheTwelveAndATrueFlagOtherThanOne",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      // 17 and -1 lie outside the twelve effects, so no
                                                      // effect name can stand for them and the number
                                                      // itself has to be kept.
                                                      s[0].in_effect = 17;
                                                      s[1].out_effect = -1;
                                                      // Any value but 0 counts as true, yet writing it
                                                      // back as 1 would change the record.
                                                      s[2].direct_flag = 7;
                                                    },
                                                    NoFileChange, "in_effect = 17"},
                                        ForeignCase{"ZeroDurationWithStrayBytes",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      // In this six-byte format a first byte of 0, the
                                                      // exponent, makes the whole value zero whatever
                                                      // follows. A duration of 0 in the manifest would
                                                      // lose the other five bytes, so the raw bytes are
                                                      // given instead.
                                                      s[1].duration = Real6{{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}};
                                                    },
                                                    NoFileChange, "duration_bytes = \"00123456789a\""},
                                        ForeignCase{"NegativeAndInexactDurations",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      // -2.5 is exact in binary and can be written as a
                                                      // plain decimal. 0.3 is not, so whatever the
                                                      // manifest says for it has to lead back to the same
                                                      // six bytes.
                                                      Real6FromDouble(-2.5, &s[0].duration);
                                                      Real6FromDouble(0.3, &s[1].duration);
                                                      // Exponent byte 0x85 is 133, and 133 - 129 = 4 gives
                                                      // a factor of 16. The remaining bytes, read from the
                                                      // last one down, hold a positive sign and the
                                                      // fraction 0.1375, and 16 * 1.1375 is 18.2.
                                                      s[2].duration =
                                                          Real6{{0x85, 0x9A, 0x99, 0x99, 0x99, 0x11}};  // 18.2, nearly
                                                    },
                                                    NoFileChange, "duration = -2.5"},
                                        ForeignCase{"PaletteLevelsAboveSixBits",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      // DAC levels end at 63, and these two, the first and
                                                      // last of the 768 palette bytes, are above that. An
                                                      // 8-bit PNG colour converts back to at most 63, so
                                                      // the manifest has to carry the palette in hex.
                                                      s[1].palette[0] = 0x7F;
                                                      s[1].palette[767] = 0xFF;
                                                    },
                                                    NoFileChange, "palette = \"7f"},
                                        ForeignCase{"ShortRunsAndNoClosingPairs",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      std::vector<uint8_t> p = Pixels(1), block;
                                                      // Writes pairs of count and colour but caps each run
                                                      // at 100, so 250 equal pixels would become runs of
                                                      // 100, 100 and 50. The bounds test comes before p[i
                                                      // + run] is read, which stops the last run at the
                                                      // end of the picture.
                                                      for (size_t i = 0; i < p.size();) {
                                                        size_t run = 1;
                                                        while (run < 100 && i + run < p.size() && p[i + run] == p[i])
                                                          ++run;
                                                        block.push_back(uint8_t(run));
                                                        block.push_back(p[i]);
                                                        i += run;
                                                      }
                                                      // The pixels are unchanged, but make's own encoder
                                                      // would write other bytes for them, so the block
                                                      // itself has to be saved beside the manifest.
                                                      s[0].block = block;
                                                    },
                                                    NoFileChange, "block = \"slide01.block\""},
                                        ForeignCase{
                                            "OddLengthBlock",
                                            [](std::vector<authoring::SlideEntry>& s) { s[1].block.push_back(0x5A); },
                                            NoFileChange, "block = \"slide02.block\""},
                                        ForeignCase{"StoredBlockOfHalfAFrame",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      std::vector<uint8_t> half = Pixels(3);
                                                      // A full frame is 64000 pixels, so the block covers
                                                      // only the upper half of the screen.
                                                      half.resize(32000);
                                                      s[2].block = authoring::EncodeStored(half);
                                                    },
                                                    NoFileChange, "block = \"slide03.block\""},
                                        ForeignCase{"RunLengthBlockOf65000Pixels",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      std::vector<uint8_t> more = Pixels(2);
                                                      // 1000 pixels more than a frame holds, the extra
                                                      // ones in colour 9. A 320 x 200 picture has no room
                                                      // for them, so the PNG alone could not give the
                                                      // block back.
                                                      more.resize(65000, 9);
                                                      s[1].block = authoring::EncodeRunLength(more);
                                                    },
                                                    NoFileChange, "block = \"slide02.block\""},
                                        ForeignCase{"StoredWhereRunLengthWouldBeSmaller",
                                                    [](std::vector<authoring::SlideEntry>& s) {
                                                      // The same pixels in a form make would not pick for
                                                      // their size. The manifest has to ask for it by
                                                      // name, and no block file is expected.
                                                      s[0].block = authoring::EncodeStored(Pixels(1));
                                                    },
                                                    NoFileChange, "form = \"stored\""},
                                        ForeignCase{"BlocksInReverseOrderWithAGap", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // Move the blocks: slide 3 first, then a gap of 100 bytes, then
                                                      // 2, then 1.
                                                      ShowInspection shown = InspectShow(f);
                                                      // The slide count takes one byte and the three
                                                      // records follow it, so blocks may start from here.
                                                      size_t table_end =
                                                          size_t(SlideTableOffset) + 1 + 3 * sizeof(SlideRecord);
                                                      // Keeps the player part and the table as they are;
                                                      // the blocks are appended again below, and only the
                                                      // image offsets in the table change.
                                                      std::vector<uint8_t> moved(f.begin(),
                                                                                 f.begin() + long(table_end));
                                                      for (int k : {3, 2, 1}) {
                                                        std::vector<uint8_t> block =
                                                            SlideBlock(f, shown.slides[size_t(k - 1)]);
                                                        // The gap is added before slide 2's offset is taken,
                                                        // so the record points past the 100 filler bytes.
                                                        if (k == 2) moved.resize(moved.size() + 100, 0xEE);
                                                        // The address is worked out anew in each round
                                                        // because growing the vector may move its buffer.
                                                        // The offset is the current size, so it has to be
                                                        // written before the block is appended.
                                                        WriteLe32(reinterpret_cast<SlideRecord*>(
                                                                      moved.data() + SlideTableOffset + 1 +
                                                                      (k - 1) * sizeof(SlideRecord))
                                                                      ->ImageOffset,
                                                                  uint32_t(moved.size()));
                                                        moved.insert(moved.end(), block.begin(), block.end());
                                                      }
                                                      f = moved;
                                                    },
                                                    "image_offset = "},
                                        ForeignCase{"EmptyBlockFarPastTheEnd", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // The player reads no bytes there, so the offset stops nothing.
                                                      WriteLe32(RecordOf(f, 2)->ImageOffset, 50000000);
                                                      // With a size of 0 the block has no bytes to lie
                                                      // outside the file, so the offset of 50000000 is
                                                      // allowed and has to survive the rebuild.
                                                      WriteLe16(RecordOf(f, 2)->ImageSize, 0);
                                                    },
                                                    "image_offset = 50000000"},
                                        ForeignCase{"TwoRecordsShareOneBlock", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // Offset and size are copied together, since slide
                                                      // 1's block read with slide 3's length would be a
                                                      // different block. Slide 3's own block stays in the
                                                      // file with no record pointing to it, which is one
                                                      // way the rebuilt show can end up smaller.
                                                      std::memcpy(RecordOf(f, 3)->ImageOffset,
                                                                  RecordOf(f, 1)->ImageOffset, 4);
                                                      std::memcpy(RecordOf(f, 3)->ImageSize, RecordOf(f, 1)->ImageSize,
                                                                  2);
                                                    },
                                                    "image_offset = 27506"},
                                        ForeignCase{"OldPlayerFileWithItsNameField", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // Replaces everything before the slide table with a
                                                      // pattern, so nothing of the template is left to
                                                      // recognise; the table itself is untouched.
                                                      for (int i = 0; i < SlideTableOffset; ++i)
                                                        f[size_t(i)] = uint8_t(i * 37);
                                                      // Has to come after the fill, which would overwrite
                                                      // it. The length byte 0x0b counts 11 characters, the
                                                      // seven of OLDSHOW and four spaces, and the spaces
                                                      // do not appear in the manifest's name.
                                                      std::memcpy(f.data() + 7952, "\x0bOLDSHOW    ", 12);
                                                    },
                                                    "name = \"OLDSHOW\""},
                                        ForeignCase{"NameFieldLongerThanAShowName", NoEntryChange,
                                                    [](std::vector<uint8_t>& f) {
                                                      // The literal is split after \x0b because A to F are
                                                      // hex digits and would be read as part of the
                                                      // escape. All 11 letters count as the field's text,
                                                      // and the manifest's name keeps the first eight.
                                                      std::memcpy(f.data() + 7952,
                                                                  "\x0b"
                                                                  "ABCDEFGHIJK",
                                                                  12);
                                                    },
                                                    "name = \"ABCDEFGH\""}),
                         [](const auto& test) { return std::string(test.param.label); });

struct BrokenCase {
  const char* label;
  // Damages a finished show of two slides, directly in its bytes.
  std::function<void(std::vector<uint8_t>&)> file;
  // A part of the error text that must appear, enough to tell that the show was refused for this
  // reason and not for another.
  const char* message;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }

class BrokenShow : public RoundTrip, public ::testing::WithParamInterface<BrokenCase> {};

// The exit code, the message and the missing output directory are checked together: a refusal has
// to come before anything is created, so that no half-extracted show is left behind.
TEST_P(BrokenShow, ExtractRefusesAndWritesNothing) {
  std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)});
  GetParam().file(show);
  WriteBytes(dir_.Path("broken.exe"), show);
  EXPECT_EQ(Extract(dir_.Path("broken.exe"), dir_.Path("x")), kExitBadInput);
  EXPECT_NE(err_.str().find(GetParam().message), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("x")));
}

// Dropping the last byte cuts into slide 2's block, the last in the file, while slide 1 stays
// whole. The slide counts 0 and 71 lie just outside the accepted range of 1 to 70.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenShow,
    ::testing::Values(BrokenCase{"BlockPastTheEnd", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
                                 "slide 2: the image block"},
                      BrokenCase{"NoSlides", [](std::vector<uint8_t>& f) { f[SlideTableOffset] = 0; },
                                 "not a show file: its slide count at byte 25000 is 0, yet"},
                      BrokenCase{"CountOver70", [](std::vector<uint8_t>& f) { f[SlideTableOffset] = 71; },
                                 "run-time error"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
