// Random numbers: seed' = seed * 1664525 + 1013904223 (mod 2^32); Random(n) takes the high
// part of seed' * n so that every value below n is about equally likely.
#include "platform/random.h"

#include "platform/timing.h"

namespace {
uint32_t g_seed = 0;
}

void Randomize() {
  DosTime t = DosGetTime();
  g_seed = uint32_t(t.hour) << 24 | uint32_t(t.minute) << 16 | uint32_t(t.second) << 8 | t.hundredths;
}

void RandomReset() { g_seed = 0; }

uint16_t Random(uint16_t n) {
  g_seed = g_seed * 1664525u + 1013904223u;
  return uint16_t((uint64_t(g_seed) * n) >> 32);
}
