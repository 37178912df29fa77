// The presentation loop: the slides in order and in a cycle, the next one loaded while the
// current one shows, direct or through-black changes, the F and X options and the stop by key.
#include "player/presentation.h"

#include "display/palette.h"
#include "display/screen_mode.h"
#include "display/transitions.h"
#include "platform/bios_data_access.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine_time.h"
#include "platform/real6.h"
#include "platform/run_error.h"
#include "platform/timing.h"
#include "platform/vga.h"
#include "player/configuration.h"
#include "player/cycle_time.h"
#include "player/show_clock.h"
#include "player/show_file.h"
#include "player/slide_image.h"

namespace {

const SlideRecord& Slide(int16_t number) {
  RangeCheck(number, 1, kMaxSlides);
  return SlideTable[number - 1];
}

// True when a key stopped the wait, false when the slide's time has run out.
bool WaitForSlideTime(const SlideRecord& slide) {
  // Only a key can end the wait before the count that ends the slide's time, or before midnight
  // makes the elapsed time jump, so the machine may sleep until the tick before either; the key
  // test then waits for that last tick itself.
  const int64_t last_idle = int64_t(ClockStart) + SlideWaitTicks(slide.Duration) - 1;
  const int32_t idle_until = last_idle < kTicksPerDay - 1 ? int32_t(last_idle) : -1;
  for (;;) {
    if (KeyPressed()) return true;
    if (!Real6Less(ElapsedSeconds(), slide.Duration)) return false;
    IdleUntilTick(idle_until);
  }
}

void StopShow() {
  Delay(kStopPauseMs);
  SetScreenMode(kSelectorText);
  // Both halves of an extended key go, so nothing is left for the program that runs next.
  int16_t key, scan;
  while (KeyPressed()) GetKey(&key, &scan, true);
}

}  // namespace

void SetShowStatus() { BiosDataWrite(kBdaInterApplicationArea, 1); }

void ClearShowStatus() { BiosDataWrite(kBdaInterApplicationArea, 0); }

void RunPresentation() {
  // The main sequence never starts an empty show; without slide 1 there is nothing to show.
  if (SlideCount < 1) return;

  int16_t current = 0;
  LoadSlideImage(1);
  SetScreenMode(kSelectorGraphics);
  SetPalette(Slide(1).Palette);
  RunTransition(NextImageBuffer, ScreenPointer, SlideInEffect(Slide(1)));

  for (;;) {
    StartClock();
    current = int16_t(current + 1);
    if (current > SlideCount) current = 1;
    int16_t next = int16_t(current + 1);
    if (next > SlideCount) next = 1;
    const SlideRecord& slide = Slide(current);

    if (SlideHasOption(slide, 'F'))
      SetShowStatus();
    else
      ClearShowStatus();

    LoadSlideImage(next);

    if (WaitForSlideTime(slide) || SlideHasOption(slide, 'X')) break;

    if (slide.DirectFlag != 0) {
      RunTransition(NextImageBuffer, ScreenPointer, SlideOutEffect(slide));
      continue;
    }
    // The raw block of the load is no longer needed, so the buffer becomes the black frame.
    FillBytes(FarBytes(WorkBuffer), kFrameBytes, 0);
    RunTransition(WorkBuffer, ScreenPointer, SlideOutEffect(slide));
    SetPalette(Slide(next).Palette);
    RunTransition(NextImageBuffer, ScreenPointer, SlideInEffect(Slide(next)));
  }
  StopShow();
}
