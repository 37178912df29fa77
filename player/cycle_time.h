// How long one cycle of a show lasts on the PC, by the presentation loop's own rules, for the
// programs that tell a show's play time without playing it.
#pragma once
#include <cstdint>

#include "player/slide_record.h"

// The ticks a slide's wait lasts: the first count whose seconds on the show clock reach its
// duration (0 for a duration of 0 or below).
int64_t SlideWaitTicks(Real6 duration);
// Seconds of show time from the first picture until slide 1 would come back, as a render of one
// cycle lasts: slide 1 coming in, every wait in whole ticks of the PIT, and every change between
// the slides at its effects' nominal times (the out-effect of a direct change; out and in
// through black). A slide with the X option ends the show when its wait is over, its picture
// held for the stop's pause. Loads are taken as instant.
double CycleSeconds(const SlideRecord* slides, int count);
