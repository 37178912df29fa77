// The main sequence from console start-up to the closing notice, and the shutdown.
#include "player/main_sequence.h"

#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/console.h"
#include "platform/run_error.h"
#include "player/configuration.h"
#include "player/presentation.h"
#include "player/show_file.h"

namespace {

constexpr uint8_t kLightGrey = 7;

// The publisher and its address are made up; the 555-01xx number belongs to no one.
const char* const kClosingNotice[5] = {
    "Pictavo self-running slideshows, published by Lanternfield Software",
    "                         4471 Quillmere Avenue, Suite 12",
    "                         Bramblecote, ZX 00000",
    "                         Telephone (555) 555-0147",
    "",
};

[[noreturn]] void Shutdown() {
  SetScreenMode(kSelectorText);
  ConsoleClear();
  ConsoleTextColor(kLightGrey);
  for (const char* line : kClosingNotice) ConsoleWriteLine(line);
  Halt(0);
}

}  // namespace

void PlayerMain() {
  ConsoleStartup();
  InitConfiguration();
  InitDisplay();
  LoadShow();
  // An empty show has no slide 1 to start with, so it goes straight to the closing notice.
  if (SlideCount > 0) RunPresentation();
  Shutdown();
}
