// The page's entries into the player: which file plays under which name (the name field, the
// file's base name, the element's name attribute), what is refused and why, the name the player
// then opens, and the first slide drawn for the poster in its palette.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/page_player.h"
#include "authoring/show_rules.h"
#include "player/configuration.h"
#include "tests/support/quadrant_show.h"

namespace {

using test_support::kQuadrantsFirst, test_support::MakeQuadrantSlide;

// Builds a real one-slide show in memory. Without name_field the file stays as the writer made it,
// which the cases below rely on to reach the file's base name.
std::vector<uint8_t> Show(const char* name_field = nullptr) {
  std::vector<uint8_t> show = authoring::BuildShowFile({MakeQuadrantSlide({"ONE", kQuadrantsFirst, 2.0, ""}, "page")});
  if (name_field) {
    // The length byte is set to the full width of the field and not to the text's length, so a
    // reader has to drop the trailing blanks itself to get "FIELD" back.
    show[authoring::kNameFieldOffset] = uint8_t(kNameFieldLength);
    // Adding a whole field of blanks means the copy below has enough characters to take for a name
    // of any length, even an empty one.
    std::string text = std::string(name_field) + std::string(kNameFieldLength, ' ');
    std::copy(text.begin(), text.begin() + kNameFieldLength, show.begin() + authoring::kNameFieldOffset + 1);
  }
  return show;
}

// With ok at 1 the text is the name to play under, and with 0 it is the refusal.
struct Answer {
  int ok;
  std::string text;
};

// The text is read as a C string, so the call must terminate it on success and on refusal alike.
Answer NameShow(const std::vector<uint8_t>& show, const char* file, const char* given) {
  char text[256];
  int ok = pictavo_page_name_show(show.data(), show.size(), file, given, text, sizeof text);
  return {ok, text};
}

// Reads the name back from the player's side. The first byte of the field is the length, so the
// text starts at field + 1.
std::string PlayerName() {
  uint8_t field[kNameFieldBytes];
  ReadRootNameField(field);
  return std::string(reinterpret_cast<const char*>(field + 1), size_t(NameFieldTextLength(field)));
}

TEST(PagePlayer, NamesThePlayerOrSaysWhyTheFileCannotPlay) {
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  struct Case {
    const char* label;
    std::vector<uint8_t> file;
    const char* file_name;
    const char* given;
    int ok;
    const char* text;  // the name, or the start of the refusal
  };
  // Refusals are given by their opening words, so the rest of a message may change without
  // breaking a case.
  const Case cases[] = {
      {"the name field first", Show("FIELD"), "other.exe", "", 1, "FIELD"},
      {"else the file's base name", Show(), "dir/Sun.v2.EXE", "", 1, "Sun.v2"},
      {"the name attribute over both", Show("FIELD"), "other.exe", "GIVEN", 1, "GIVEN"},
      {"a picture", png, "photo.png", "", 0, "not a show file: the file is 12 bytes long"},
      {"an empty file", {}, "empty.exe", "", 0, "not a show file: the file is empty"},
      {"a base name too long", Show(), "LONGERNAME.exe", "", 0, "the file's base name cannot name a show"},
      {"a field too long", Show("ELEVENCHARS"), "a.exe", "", 0, "its name field holds \"ELEVENCHARS\""},
      {"a template name given", Show(), "a.exe", "ZZZTOP", 0, "name: the show name \"ZZZTOP\" begins with ZZZ"},
  };
  for (const Case& c : cases) {
    // The chosen name lives in the player's own state, beyond one call. Clearing it first keeps a
    // name left by the case before from passing for this one's.
    OverrideRootNameField(nullptr);
    Answer a = NameShow(c.file, c.file_name, c.given);
    EXPECT_EQ(a.ok, c.ok) << c.label << ": " << a.text;
    if (c.ok) {
      EXPECT_EQ(a.text, c.text) << c.label;
      EXPECT_EQ(PlayerName(), c.text) << c.label << ": the player opens this name";
    } else {
      // rfind with position 0 can match at the start alone, which makes this a prefix test.
      EXPECT_EQ(a.text.rfind(c.text, 0), 0u) << c.label << ": " << a.text;
    }
  }
  // Leaves no name behind for tests that run later in the same process.
  OverrideRootNameField(nullptr);
}

TEST(PagePlayer, ALongRefusalIsCutToTheSpaceGiven) {
  // Eight bytes hold seven characters and the terminator, hence "not a s".
  char text[8];
  EXPECT_EQ(pictavo_page_name_show(nullptr, 0, "x", "", text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "not a s");
}

TEST(PagePlayer, TheFirstSlideIsDrawnInItsPalette) {
  // One byte of the frame becomes four here: red, green, blue and alpha.
  std::vector<uint8_t> show = Show(), rgba(size_t(kFrameBytes) * 4);
  ASSERT_EQ(pictavo_page_first_slide(show.data(), show.size(), rgba.data()), 1);
  auto at = [&](int x, int y) {
    const uint8_t* p = rgba.data() + (size_t(y) * kFrameWidth + size_t(x)) * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  // Columns 159 and 160 and rows 99 and 100 lie on either side of the quadrant borders, so a
  // picture shifted by one pixel fails here though the corners might still pass.
  EXPECT_EQ(at(159, 99), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(at(160, 99), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(at(159, 100), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(at(319, 199), (std::vector<uint8_t>{255, 255, 0, 255}));
  // Not a show, and a show of no slides: nothing to draw.
  std::vector<uint8_t> empty_show(size_t(SlideTableOffset) + 1, 0);
  // The first 100 bytes of a good show stand for a file that was cut off.
  EXPECT_EQ(pictavo_page_first_slide(show.data(), 100, rgba.data()), 0);
  EXPECT_EQ(pictavo_page_first_slide(empty_show.data(), empty_show.size(), rgba.data()), 0);
  EXPECT_EQ(pictavo_page_largest_show(), size_t(kLargestShowFileBytes));
}

}  // namespace
