// The player's command line and XSCREENSAVER_WINDOW, read apart from SDL so that they can be
// checked on their own.
#include "platform/sdl/window_target.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Decides which window the show is drawn into and keeps the choice for the whole process.
// ParseWindowTarget walks the arguments and turns to the variables only if no argument named a
// window; both ways check an ID through ParseWindowId. Parsing leaves this global alone: the
// caller passes the result to SetWindowTarget, and CurrentWindowTarget gives it back.
WindowTarget g_target;

}  // namespace

const char kPlayerUsage[] =
    "usage: PLAYER [--window-id ID | --root]\n"
    "Plays the show beside the player in a window of its own, or draws it into the X window ID\n"
    "(0x-prefixed hexadecimal or decimal) or the root window, as a screensaver does; PICTAVO_WINDOW\n"
    "(an ID or root) and XSCREENSAVER_WINDOW name one too. There the show cycles until SIGTERM or\n"
    "SIGINT ends it; keys are left to the window's owner.\n";

// Writes id only on success. The signs are refused up front because strtoul would accept them and
// wrap "-1" round to a huge value.
bool ParseWindowId(const char* text, unsigned long* id) {
  if (!text || !*text || *text == '-' || *text == '+' || *text == ' ') return false;
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex && !text[2]) return false;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good ID.
  errno = 0;
  // The base is chosen here rather than by strtoul, so "010" is ten and not octal eight; "0x1a"
  // gives 26.
  unsigned long value = std::strtoul(text, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0) return false;
  *id = value;
  return true;
}

namespace {

// A variable's window; false with the reason in error for a value that names none.
bool TargetFromVariable(const char* name, const char* value, bool root_allowed, WindowTarget* target, char* error,
                        size_t error_size) {
  if (root_allowed && std::strcmp(value, "root") == 0) {
    *target = WindowTarget{true, true, 0};
    return true;
  }
  unsigned long id = 0;
  if (!ParseWindowId(value, &id)) {
    std::snprintf(error, error_size, "%s=\"%.40s\" is not a window id%s", name, value, root_allowed ? " or root" : "");
    return false;
  }
  *target = WindowTarget{true, false, id};
  return true;
}

}  // namespace

bool ParseWindowTarget(int argc, const char* const* argv, const WindowVariables& variables, WindowTarget* target,
                       bool* help, char* error, size_t error_size) {
  *target = WindowTarget{};
  *help = false;
  if (error_size > 0) error[0] = '\0';
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = nullptr;
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      *help = true;
      // Ends the walk at once, so later arguments go unchecked, while an error in an earlier one
      // has already been returned.
      return true;
    }
    if (std::strcmp(arg, "--root") == 0 || std::strcmp(arg, "-root") == 0) {
      if (named) return std::snprintf(error, error_size, "--root and --window-id name two windows"), false;
      *target = WindowTarget{true, true, 0};
      named = true;
      continue;
    }
    if (std::strcmp(arg, "--window-id") == 0 || std::strcmp(arg, "-window-id") == 0) {
      if (i + 1 >= argc) return std::snprintf(error, error_size, "%s needs a window id", arg), false;
      // The next argument is taken whatever it looks like: in "--window-id --root" the second word
      // is read as the ID and refused.
      value = argv[++i];
    } else if (std::strncmp(arg, "--window-id=", 12) == 0) {
      value = arg + 12;
    } else {
      std::snprintf(error, error_size, "unknown argument \"%.60s\" (--help lists the arguments)", arg);
      return false;
    }
    // A second window is an error even when it repeats the first, as nothing compares the two.
    if (named) return std::snprintf(error, error_size, "--root and --window-id name two windows"), false;
    unsigned long id = 0;
    if (!ParseWindowId(value, &id)) {
      std::snprintf(error, error_size, "--window-id \"%.40s\" is not a window id (0x hexadecimal or decimal)", value);
      return false;
    }
    *target = WindowTarget{true, false, id};
    named = true;
  }
  if (named) return true;
  // An empty variable counts as unset. A PICTAVO_WINDOW that cannot be used fails here, without
  // falling back to XSCREENSAVER_WINDOW.
  if (variables.pictavo_window && *variables.pictavo_window)
    return TargetFromVariable("PICTAVO_WINDOW", variables.pictavo_window, true, target, error, error_size);
  if (variables.xscreensaver_window && *variables.xscreensaver_window)
    return TargetFromVariable("XSCREENSAVER_WINDOW", variables.xscreensaver_window, false, target, error, error_size);
  return true;
}

void SetWindowTarget(const WindowTarget& target) { g_target = target; }

// The reference is to the global itself, so a later SetWindowTarget shows through it.
const WindowTarget& CurrentWindowTarget() { return g_target; }
