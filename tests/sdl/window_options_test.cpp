// The window options read from the environment: what each value means and what is ignored.
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/window_options.h"

namespace {

// Hands pairs of option strings straight to ParseWindowOptions, leaving the process environment
// alone, and compares both the options and the warning text. A refused value gives the same result
// as an unset one, false or 0, and only the warning tells them apart. So 17 is not clamped to 16,
// and two bad values share one warning.
TEST(WindowOptions, ValuesAndWhatIsIgnored) {
  struct Case {
    const char* fullscreen;
    const char* scale;
    bool want_fullscreen;
    int want_scale;
    const char* warning;  // a piece of the warning, or "" for none
  } cases[] = {
      {nullptr, nullptr, false, 0, ""},
      {"", "", false, 0, ""},
      {"1", nullptr, true, 0, ""},
      {"0", nullptr, false, 0, ""},
      {"yes", nullptr, false, 0, "PICTAVO_FULLSCREEN=\"yes\" is neither 1 nor 0"},
      {nullptr, "1", false, 1, ""},
      {nullptr, "3", false, 3, ""},
      {nullptr, "16", false, 16, ""},
      {nullptr, "17", false, 0, "PICTAVO_SCALE=\"17\" is not a whole number from 1 to 16"},
      {nullptr, "0", false, 0, "PICTAVO_SCALE=\"0\""},
      {nullptr, "-2", false, 0, "PICTAVO_SCALE=\"-2\""},
      {nullptr, " 2", false, 0, "PICTAVO_SCALE=\" 2\""},
      {nullptr, "2x", false, 0, "PICTAVO_SCALE=\"2x\""},
      {nullptr, "99999999999999999999", false, 0, "PICTAVO_SCALE="},
      {"1", "2", true, 2, ""},
      {"on", "big", false, 0, "PICTAVO_FULLSCREEN=\"on\" is neither 1 nor 0, ignored; PICTAVO_SCALE=\"big\""},
  };
  for (const Case& c : cases) {
    std::string label = std::string(c.fullscreen ? c.fullscreen : "(unset)") + " / " + (c.scale ? c.scale : "(unset)");
    char warning[200];
    WindowOptions options = ParseWindowOptions(c.fullscreen, c.scale, warning, sizeof warning);
    EXPECT_EQ(options.fullscreen, c.want_fullscreen) << label;
    EXPECT_EQ(options.scale, c.want_scale) << label;
    // An empty piece would be found in any string, so rows that expect no warning need an exact
    // comparison.
    if (c.warning[0] == '\0')
      EXPECT_STREQ(warning, "") << label;
    else
      EXPECT_NE(std::string(warning).find(c.warning), std::string::npos) << label << ": " << warning;
  }
}

TEST(WindowOptions, AWarningThatDoesNotFitIsCutNotOverrun) {
  char warning[24];
  warning[sizeof warning - 1] = 'X';
  // The size passed is one less than the array, which leaves the last byte as a guard outside the
  // buffer. The quoted first value alone needs 29 characters with its name, more than the 23 bytes
  // offered.
  ParseWindowOptions("nonsense", "nonsense", warning, sizeof warning - 1);
  EXPECT_EQ(warning[sizeof warning - 1], 'X');
  // At most 22 characters means the terminating zero also lies within the 23 bytes.
  EXPECT_LT(std::string(warning).size(), sizeof warning - 1);
}

}  // namespace
