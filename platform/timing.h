// Time services: empty counting loops, the millisecond delay and the DOS time of day.
#pragma once
#include <cstdint>

// An empty counting loop of n iterations, 0.625 us of machine time each.
void Spin(uint32_t iterations);

// Waits ms milliseconds of machine time; the picture stays as it is meanwhile.
void Delay(uint16_t ms);

// Waits until a key is in the buffer or the BIOS tick count reads tick_count (ticks since
// midnight) or the last count before midnight takes it back to 0, at once if it reads either: the
// idle loop of a program that looks at nothing else meanwhile, which the machine may sleep
// through instead of waking at every tick. A count outside a day's waits for the last alone.
void IdleUntilTick(int32_t tick_count);

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};
// Time of day as DOS derives it from the BIOS tick count.
DosTime DosGetTime();
