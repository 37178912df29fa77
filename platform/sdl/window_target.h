// The window the show is drawn into: one of the player's own, or one it is given, as a
// screensaver draws: --window-id ID or --root on the player's command line, PICTAVO_WINDOW=ID or
// root from a program that starts the player (pictavo's screensaver), or the window XScreenSaver
// names in XSCREENSAVER_WINDOW, in that order. In a given window the keys belong to its owner;
// the show cycles until a signal ends it.
#pragma once
#include <cstddef>

struct WindowTarget {
  bool given = false;    // drawn into a window that is not the player's own
  bool root = false;     // the display's root window (given is true as well)
  unsigned long id = 0;  // the X window, when given and not root
};

// An X window id as XScreenSaver and xwininfo write it: hexadecimal with 0x, or decimal.
bool ParseWindowId(const char* text, unsigned long* id);

// The environment's two names for a window (null when unset).
struct WindowVariables {
  const char* pictavo_window;       // PICTAVO_WINDOW: an id or "root"
  const char* xscreensaver_window;  // XSCREENSAVER_WINDOW: an id
};

// What the arguments after argv[0] ask for, else the variables. False with one line in error for
// a value that cannot be used; help is set, and the result true, for -h or --help.
bool ParseWindowTarget(int argc, const char* const* argv, const WindowVariables& variables, WindowTarget* target,
                       bool* help, char* error, size_t error_size);

// The player's command line, as the help shows it.
extern const char kPlayerUsage[];

// The target the window host opens; its own window until set.
void SetWindowTarget(const WindowTarget& target);
const WindowTarget& CurrentWindowTarget();
