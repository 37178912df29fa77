// The demo show: what it is made of, what pictavo demo writes, and its stamped player finding
// and playing it on the virtual host, every slide whole in its own colours.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "display/transitions.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/presentation.h"
#include "player/show_file.h"
#include "tests/support/player_machine.h"
#include "tests/tools/tools_fixture.h"
#include "authoring/bitmap_font.h"
#include "tools/demo_command.h"
#include "authoring/demo_show.h"
#include "authoring/dos_text.h"
#include "inspect/show_reader.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace inspect;
using namespace tools_test;

ShowInspection DemoInspection(std::vector<uint8_t>* file) {
  std::string error;
  EXPECT_TRUE(BuildDemoShowFile(file, &error)) << error;
  return InspectShow(*file);
}

bool HasOption(const SlideRecord& r, char letter) { return FieldText(r.Options, 5).find(letter) != std::string::npos; }

// Every change through black shows black: colour 0 of every picture's palette, as drawn and
// as stored, is black, and info has nothing to say about the demo's colours.
TEST(Demo, EveryPaletteHasBlackAtColourZero) {
  DemoShow demo = MakeDemoShow();
  for (const auto& [name, picture] : demo.pictures)
    EXPECT_EQ(picture.palette[0] | picture.palette[1] | picture.palette[2], 0) << name;
  std::vector<uint8_t> file;
  ShowInspection inspection = DemoInspection(&file);
  for (const SlideInfo& s : inspection.slides)
    EXPECT_EQ(s.record.Palette.levels[0] | s.record.Palette.levels[1] | s.record.Palette.levels[2], 0) << s.number;
  for (const ShowNote& n : inspection.notes) ADD_FAILURE() << n.message;
}

TEST(Demo, TheShowAsThePlayerWillRunIt) {
  std::vector<uint8_t> file;
  ShowInspection demo = DemoInspection(&file);
  ASSERT_TRUE(demo.problems.empty());
  ASSERT_EQ(demo.slides.size(), 13u);
  const size_t n = demo.slides.size();

  // The transitions one cycle runs: slide 1's in effect, then each slide's out effect and,
  // after a change through black, the next slide's in effect.
  std::set<int> effects{SlideInEffect(demo.slides[0].record)};
  int direct = 0, through_black = 0, with_f = 0, stored = 0, run_length = 0;
  for (size_t i = 0; i < n; ++i) {
    const SlideRecord& r = demo.slides[i].record;
    const SlideRecord& next = demo.slides[(i + 1) % n].record;
    effects.insert(SlideOutEffect(r));
    if (r.DirectFlag) {
      ++direct;
      // A direct change keeps this slide's palette, so the next slide must be drawn in it.
      EXPECT_EQ(0, std::memcmp(r.Palette.levels, next.Palette.levels, 768)) << "slide " << i + 1;
    } else {
      ++through_black;
      effects.insert(SlideInEffect(next));
    }
    with_f += HasOption(r, 'F');
    EXPECT_FALSE(HasOption(r, 'X')) << "the demo runs until a key";
    double seconds = Real6ToDouble(r.Duration);
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 5.0);
    (demo.slides[i].form == BlockForm::Stored ? stored : run_length)++;
    EXPECT_EQ(demo.slides[i].pixels, 64000u);
  }
  EXPECT_EQ(effects, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_GT(direct, 0);
  EXPECT_GT(through_black, 0);
  EXPECT_GT(with_f, 0);
  EXPECT_LT(with_f, int(n));
  EXPECT_GT(stored, 0);
  EXPECT_GT(run_length, 0);
}

TEST(Demo, EveryPictureIsItsOwnAndColourful) {
  std::vector<uint8_t> file;
  ShowInspection demo = DemoInspection(&file);
  std::set<std::vector<uint8_t>> frames;
  for (const SlideInfo& s : demo.slides) {
    std::vector<uint8_t> frame = DecodeSlide(file, s);
    frame.resize(64000);
    frames.insert(frame);
    std::set<uint8_t> colours(frame.begin(), frame.end());
    std::set<std::array<uint8_t, 3>> shades;
    for (uint8_t c : colours)
      shades.insert(
          {s.record.Palette.levels[3 * c], s.record.Palette.levels[3 * c + 1], s.record.Palette.levels[3 * c + 2]});
    EXPECT_GE(shades.size(), 8u) << "slide " << s.number << " shows hardly any colours";
  }
  EXPECT_EQ(frames.size(), demo.slides.size());
}

TEST(BitmapFont, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::vector<uint8_t>> glyphs;
  for (int c = 0x20; c < 0x7F; ++c) {
    const uint8_t* rows = GlyphRows(char(c));
    std::vector<uint8_t> glyph(rows, rows + kGlyphHeight);
    EXPECT_TRUE(glyphs.insert(glyph).second) << "'" << char(c) << "' looks like another character";
    bool lit = false;
    for (uint8_t row : glyph) {
      EXPECT_EQ(row & ~0x1F, 0) << "'" << char(c) << "' is wider than five columns";
      lit = lit || row != 0;
    }
    EXPECT_EQ(lit, c != ' ') << "'" << char(c) << "'";
  }
  EXPECT_EQ(TextWidth("AB", 3), (2 * kCellWidth - 1) * 3);
}

TEST(Demo, WritesTheShowAndItsStampedPlayer) {
  TempDir dir;
  std::ostringstream out, err;
  ASSERT_EQ(RunDemo(dir.Path("demo"), BuiltPlayer(), false, out, err), kExitOk) << err.str();
  EXPECT_EQ(Listing(dir.Path("demo")), (std::vector<std::string>{"GALVORN", "GALVORN.exe"}));
  std::vector<uint8_t> expected;
  std::string error;
  ASSERT_TRUE(BuildDemoShowFile(&expected, &error));
  EXPECT_EQ(ReadBytes(dir.Path("demo/GALVORN.exe")), expected);
  std::vector<uint8_t> field = StampedNameField(ReadBytes(dir.Path("demo/GALVORN")));
  EXPECT_EQ(std::string(field.begin(), field.end()), "\x0bGALVORN    ");
  auto perms = std::filesystem::status(dir.Path("demo/GALVORN")).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

// What the stamped player shows: for each presented retrace, the slide whose picture and
// colours are on the screen, or 0.
struct Watch {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::array<uint8_t, 768>> palettes;
  std::vector<int> seen;  // slides seen whole in their colours, in order, repeats folded
  bool runaway = false;
};
Watch g_watch;

void OnPresent(const PresentedFrame& f) {
  if (f.time_ns > 300 * kNsPerSecond) {
    g_watch.runaway = true;
    KeyBufferPush(kKeyWordEscape);
    return;
  }
  if (f.bios_mode != kBiosMode256Colour) return;
  for (size_t k = 0; k < g_watch.frames.size(); ++k)
    if (std::memcmp(f.frame, g_watch.frames[k].data(), 64000) == 0 &&
        std::memcmp(f.dac, g_watch.palettes[k].data(), 768) == 0) {
      if (g_watch.seen.empty() || g_watch.seen.back() != int(k + 1)) g_watch.seen.push_back(int(k + 1));
      return;
    }
}

const HostPresenter kWatcher{nullptr, OnPresent, nullptr, nullptr, nullptr, nullptr};

TEST(Demo, TheStampedPlayerFindsAndPlaysItsShowOnTheVirtualHost) {
  // The demo is written into the machine's current directory, where its player looks.
  test_support::PlayerMachine machine(&kWatcher, 1000, nullptr);
  const test_support::TempDir& dir = machine.dir;
  std::ostringstream out, err;
  ASSERT_EQ(RunDemo(dir.path, BuiltPlayer(), false, out, err), kExitOk) << err.str();
  std::vector<uint8_t> show = ReadBytes(dir.Path("GALVORN.exe"));
  ShowInspection info = InspectShow(show);
  g_watch = Watch{};
  for (const SlideInfo& s : info.slides) {
    std::vector<uint8_t> frame = DecodeSlide(show, s);
    frame.resize(64000);
    g_watch.frames.push_back(frame);
    std::array<uint8_t, 768> palette;
    std::memcpy(palette.data(), s.record.Palette.levels, 768);
    g_watch.palettes.push_back(palette);
  }
  std::vector<uint8_t> field = StampedNameField(ReadBytes(dir.Path("GALVORN")));
  ASSERT_EQ(field.size(), 12u);

  OverrideRootNameField(field.data());
  InitConfiguration();
  InitDisplay();
  LoadShow();
  EXPECT_EQ(SlideCount, 13);
  EXPECT_STREQ(RootFileNameCString(), "GALVORN.exe");
  // One cycle of the demo takes well under two minutes of machine time.
  MachineScheduleKey(120 * kNsPerSecond, 0x1C0D);
  RunPresentation();

  EXPECT_FALSE(g_watch.runaway);
  ASSERT_GE(g_watch.seen.size(), 14u);
  // The direct changes show slides 3 and 7 in the palettes of 2 and 6, which are the same.
  for (int k = 0; k < 13; ++k) EXPECT_EQ(g_watch.seen[size_t(k)], k + 1);
  EXPECT_EQ(g_watch.seen[13], 1) << "the show starts over after its last slide";
}

}  // namespace
