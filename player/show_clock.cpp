// The show clock, counted in BIOS timer ticks and read in seconds, and the key reader of the
// presentation loop.
#include "player/show_clock.h"

#include "platform/bios_data_access.h"
#include "platform/keyboard.h"
#include "platform/real6_arithmetic.h"

int32_t ClockStart = 0;

namespace {

// 18.2 ticks a second: slide durations are counted at this rounded rate, so a slide lasts a
// little shorter than its seconds (the PIT gives 18.2065).
constexpr Real6 kTicksPerSecond{{0x85, 0x9A, 0x99, 0x99, 0x99, 0x11}};

// The four bytes at 0040:006C..006F, low byte first.
uint32_t ReadTickBytes() {
  uint32_t count = 0;
  for (uint16_t i = 0; i < 4; ++i) count |= uint32_t(BiosDataRead(uint16_t(kBdaTickCount + i))) << (8 * i);
  return count;
}

}  // namespace

int32_t TickCount() {
  // The timer interrupt may carry into a higher byte between two byte reads, which would give a
  // torn value; ticks come 55 ms apart, so two readings in a row that agree cannot both be torn.
  uint32_t previous = ReadTickBytes();
  for (;;) {
    uint32_t current = ReadTickBytes();
    if (current == previous) return int32_t(current);
    previous = current;
  }
}

void StartClock() { ClockStart = TickCount(); }

Real6 ElapsedSeconds() {
  // The count never reaches 2^31, so the difference fits; unsigned arithmetic keeps it defined.
  int32_t ticks = int32_t(uint32_t(TickCount()) - uint32_t(ClockStart));
  // The absolute value makes a midnight wrap between start and reading count as a long time.
  return Real6Abs(SecondsOfTicks(ticks));
}

Real6 SecondsOfTicks(int32_t ticks) { return Real6Divide(Real6FromInt32(ticks), kTicksPerSecond); }

void GetKey(int16_t* key, int16_t* scan, bool upper) {
  *scan = 0;
  uint8_t c = ReadKey();
  *key = upper ? UpCase(c) : c;
  if (*key == 0) {
    // Character 0 is the first half of an extended key; its scan code follows at once.
    *key = 27;
    *scan = ReadKey();
  }
}
