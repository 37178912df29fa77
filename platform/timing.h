// Time services: empty counting loops, the millisecond delay and the DOS time of day.
#pragma once
#include <cstdint>

// An empty counting loop of n iterations, 0.625 us of machine time each.
void Spin(uint32_t iterations);

// Waits ms milliseconds of machine time; the picture stays as it is meanwhile.
void Delay(uint16_t ms);

struct DosTime {
  uint8_t hour, minute, second, hundredths;
};
// Time of day as DOS derives it from the BIOS tick count.
DosTime DosGetTime();
