// The run-time's random numbers: a 32-bit linear congruential generator seeded from the time
// of day.
#pragma once
#include <cstdint>

// Seeds the generator from the DOS time of day.
void Randomize();
// A pseudo-random whole number 0..n-1 (0 when n is 0).
uint16_t Random(uint16_t n);
// Power-on: seed 0.
void RandomReset();
