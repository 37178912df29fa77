// Machine time of the stand-in PC: nanoseconds since power-on, and where the VGA retraces and
// the PIT timer ticks fall on it. All timing arithmetic of the platform lives here.
#pragma once
#include <cstdint>

constexpr int64_t kNsPerSecond = 1'000'000'000;

// Mode 13h: 25.175 MHz dot clock, 800 dots by 449 lines; retrace on lines 412 and 413.
constexpr int64_t kDotClockHz = 25'175'000;
constexpr int64_t kDotsPerLine = 800;
constexpr int64_t kLinesPerFrame = 449;
constexpr int64_t kRetraceFirstLine = 412;
constexpr int64_t kRetraceLines = 2;

// PIT channel 0 with the BIOS divisor: 1193182 / 65536 Hz.
constexpr int64_t kPitHz = 1'193'182;
constexpr int64_t kPitDivisor = 65'536;
constexpr int32_t kTicksPerDay = 0x1800B0;

// One iteration of an empty counting loop.
constexpr int64_t kSpinIterationNs = 625;

// Start of retrace k (k >= 0), rounded up to the next nanosecond.
int64_t RetraceStartNs(int64_t k);
// Index of the last retrace that started at or before t, or -1 before the first.
int64_t RetraceIndexAt(int64_t t);
// True while the retrace bit is set at time t.
bool InRetraceAt(int64_t t);
// Start of the first retrace strictly after t.
int64_t NextRetraceStartAfter(int64_t t);

// Number of timer ticks that have occurred by time t (the first at about 54.9 ms).
int64_t TicksElapsedAt(int64_t t);
// Time of tick n (n >= 1), rounded up.
int64_t TickTimeNs(int64_t n);
// The BIOS tick count of the first tick at or after a time of day given in hundredths of a
// second since midnight, so that a clock read from the count shows that time.
int32_t TicksAtTimeOfDay(int64_t centiseconds);
