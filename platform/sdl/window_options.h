// How the window opens, chosen from outside the show: PICTAVO_FULLSCREEN=1 opens it on the
// whole screen, PICTAVO_SCALE=N at N times 320 x 240. Only the window host reads them; the show
// plays the same either way.
#pragma once
#include <cstddef>

#include "platform/window_variables.h"

struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: the default size for the desktop
};

// The options from the two variables' values (null when unset). A value that means nothing is
// left at its default, with the reason in warning (empty when both were understood).
WindowOptions ParseWindowOptions(const char* fullscreen, const char* scale, char* warning, size_t warning_size);

// The options from the environment; a value that means nothing is named on standard error.
WindowOptions WindowOptionsFromEnvironment();
