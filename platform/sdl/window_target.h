// The window the show is drawn into: one of the player's own, or one it is given, as a
// screensaver draws: --window-id ID or --root on the player's command line, or the window
// XScreenSaver names in XSCREENSAVER_WINDOW. In a given window the keys belong to its owner; the
// show cycles until a signal ends it.
#pragma once
#include <cstddef>

struct WindowTarget {
  bool given = false;    // drawn into a window that is not the player's own
  bool root = false;     // the display's root window (given is true as well)
  unsigned long id = 0;  // the X window, when given and not root
};

// An X window id as XScreenSaver and xwininfo write it: hexadecimal with 0x, or decimal.
bool ParseWindowId(const char* text, unsigned long* id);

// What the arguments after argv[0] ask for; XSCREENSAVER_WINDOW's value (null when unset) when
// they name no window. False with one line in error for an argument that cannot be used; help
// is set, and the result true, for -h or --help.
bool ParseWindowTarget(int argc, const char* const* argv, const char* xscreensaver_window, WindowTarget* target,
                       bool* help, char* error, size_t error_size);

// The player's command line, as the help shows it.
extern const char kPlayerUsage[];

// The target the window host opens; its own window until set.
void SetWindowTarget(const WindowTarget& target);
const WindowTarget& CurrentWindowTarget();
