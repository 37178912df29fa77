// The window options from the environment, parsed apart from SDL so that they can be checked
// on their own.
#include "platform/sdl/window_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns two optional strings into window options, judging each on its own so that a bad one leaves
// the other in force. ParseWindowOptions clears the warning first, because Warn finds its place by
// the text already there and joins a second reason with a semicolon.
void Warn(char* warning, size_t warning_size, const char* text) {
  size_t used = std::strlen(warning);
  if (used + 1 < warning_size) std::snprintf(warning + used, warning_size - used, "%s%s", used ? "; " : "", text);
}

}  // namespace

WindowOptions ParseWindowOptions(const char* fullscreen, const char* scale, char* warning, size_t warning_size) {
  WindowOptions options;
  if (warning_size > 0) warning[0] = '\0';
  char text[160];
  if (fullscreen && *fullscreen) {
    if (std::strcmp(fullscreen, "1") == 0) {
      options.fullscreen = true;
    } else if (std::strcmp(fullscreen, "0") != 0) {
      std::snprintf(text, sizeof text, "%s=\"%.40s\" is neither 1 nor 0, ignored", kFullscreenVariable, fullscreen);
      Warn(warning, warning_size, text);
    }
  }
  if (scale && *scale) {
    char* end = nullptr;
    long n = std::strtol(scale, &end, 10);
    // strtol alone would take leading blanks or a sign, so the first character must be a digit;
    // "3x" fails because end stops at the x, and an overflowing number comes back above the limit.
    if (*end == '\0' && scale[0] >= '0' && scale[0] <= '9' && n >= 1 && n <= kMaxWindowScale) {
      options.scale = int(n);
    } else {
      std::snprintf(text, sizeof text, "%s=\"%.40s\" is not a whole number from 1 to %d, ignored", kScaleVariable,
                    scale, kMaxWindowScale);
      Warn(warning, warning_size, text);
    }
  }
  return options;
}

WindowOptions WindowOptionsFromEnvironment() {
  // Room for both reasons: each is at most 159 characters, 320 with the separator.
  char warning[400];
  WindowOptions options =
      ParseWindowOptions(std::getenv(kFullscreenVariable), std::getenv(kScaleVariable), warning, sizeof warning);
  if (warning[0]) std::fprintf(stderr, "Pictavo: %s\n", warning);
  return options;
}
