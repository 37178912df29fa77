// The player's command line and XSCREENSAVER_WINDOW: which window each names, which one wins,
// and the one line for what cannot be used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/window_target.h"

namespace {

// Carries everything one run of ParseWindowTarget gives back, so that a test can state its inputs
// in one call and check the results afterwards. Parse builds the argument list and the two
// variables, and the tests feed it tables of accepted and refused inputs. Between them the tables
// fix the order of precedence: the command line, then PICTAVO_WINDOW, then XSCREENSAVER_WINDOW.
struct Parsed {
  bool ok;
  WindowTarget target;
  bool help;
  std::string error;
};

Parsed Parse(std::vector<const char*> args, const char* xscreensaver_window, const char* pictavo_window = nullptr) {
  // The program name takes index 0, as in a real argv, so the rows list only what follows it. The
  // vector is passed by value, so the row itself is not changed.
  args.insert(args.begin(), "./player");
  Parsed p{};
  char error[160];
  p.ok = ParseWindowTarget(int(args.size()), args.data(), WindowVariables{pictavo_window, xscreensaver_window},
                           &p.target, &p.help, error, sizeof error);
  // Copied on success too, so the parser has to leave a terminated string in the buffer whatever
  // it returns.
  p.error = error;
  return p;
}

TEST(WindowTarget, WhatTheArgumentsAndTheScreensaverName) {
  struct Case {
    std::vector<const char*> args;
    const char* xscreensaver_window;
    bool given, root;
    unsigned long id;
    // Last and defaulted, so rows that don't concern this variable can leave it out.
    const char* pictavo_window = nullptr;
  };
  const Case cases[] = {
      {{}, nullptr, false, false, 0},
      {{}, "", false, false, 0},
      {{"--window-id", "0x2a00007"}, nullptr, true, false, 0x2a00007},
      {{"--window-id", "0X2A00007"}, nullptr, true, false, 0x2a00007},
      {{"--window-id=44040199"}, nullptr, true, false, 44040199},
      {{"-window-id", "17"}, nullptr, true, false, 17},
      {{"--root"}, nullptr, true, true, 0},
      {{"-root"}, nullptr, true, true, 0},
      {{}, "0x1c0000b", true, false, 0x1c0000b},
      {{}, "29360139", true, false, 29360139},
      // The command line wins over the screensaver's variable.
      {{"--window-id", "5"}, "0x1c0000b", true, false, 5},
      {{"--root"}, "0x1c0000b", true, true, 0},
      // PICTAVO_WINDOW comes between the two.
      {{}, nullptr, true, true, 0, "root"},
      {{}, "0x1c0000b", true, false, 0x33, "0x33"},
      {{"--window-id", "5"}, nullptr, true, false, 5, "root"},
  };
  // The root window is reported by its flag with id 0, while a numbered window has the flag clear.
  // Hexadecimal and decimal name the same ids: 0x2a00007 is 44040199.
  for (const Case& c : cases) {
    Parsed p = Parse(c.args, c.xscreensaver_window, c.pictavo_window);
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : std::string(c.args[0]));
    EXPECT_TRUE(p.ok) << p.error;
    EXPECT_FALSE(p.help);
    EXPECT_EQ(p.target.given, c.given);
    EXPECT_EQ(p.target.root, c.root);
    EXPECT_EQ(p.target.id, c.id);
  }
}

TEST(WindowTarget, HelpIsAskedFor) {
  Parsed p = Parse({"--help"}, nullptr);
  // Asking for help counts as success, so ok alone does not mean that a window was named; help has
  // to be looked at as well.
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.help);
  EXPECT_TRUE(Parse({"-h"}, nullptr).help);
}

TEST(WindowTarget, WhatCannotBeUsedIsNamedOnOneLine) {
  struct Case {
    std::vector<const char*> args;
    const char* xscreensaver_window;
    const char* says;
    const char* pictavo_window = nullptr;
  };
  // Zero is refused as an id, and a number wider than 64 bits is refused, not cut short. Two
  // windows on the command line are an error in either order; the later one does not win. The word
  // root is taken from PICTAVO_WINDOW alone, and only in lower case.
  const Case cases[] = {
      {{"--window-id"}, nullptr, "--window-id needs a window id"},
      {{"--window-id", "0x"}, nullptr, "\"0x\" is not a window id"},
      {{"--window-id", "0"}, nullptr, "\"0\" is not a window id"},
      {{"--window-id", "-5"}, nullptr, "\"-5\" is not a window id"},
      {{"--window-id", "12abc"}, nullptr, "\"12abc\" is not a window id"},
      {{"--window-id", "0x1ffffffffffffffffff"}, nullptr, "is not a window id"},
      {{"--root", "--window-id", "5"}, nullptr, "name two windows"},
      {{"--window-id", "5", "--root"}, nullptr, "name two windows"},
      {{"show.exe"}, nullptr, "unknown argument \"show.exe\""},
      {{}, "window", "XSCREENSAVER_WINDOW=\"window\" is not a window id"},
      {{}, "root", "XSCREENSAVER_WINDOW=\"root\" is not a window id"},
      {{}, nullptr, "PICTAVO_WINDOW=\"Root\" is not a window id or root", "Root"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args, c.xscreensaver_window, c.pictavo_window);
    SCOPED_TRACE(c.says);
    EXPECT_FALSE(p.ok);
    // Only a piece of the message is compared, so the wording around it can change without
    // touching the table.
    EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos);
  }
}

}  // namespace
