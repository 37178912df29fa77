// The 6-byte real: byte 0 the biased exponent (0 means zero), bytes 1..5 a 40-bit little-endian
// field of 39 fraction bits and the sign in bit 39. Value (-1)^s * (1 + f/2^39) * 2^(e-129).
// Conversions and comparisons here are exact; the arithmetic with its run-time errors is in
// real6_arithmetic.h.
#pragma once
#include <cstdint>

struct Real6 {
  uint8_t bytes[6];
};

Real6 Real6FromInt32(int32_t value);
// -1, 0 or 1.
int Real6Compare(Real6 a, Real6 b);
bool Real6Less(Real6 a, Real6 b);
Real6 Real6Abs(Real6 a);

// Exact: every Real6 is a double.
double Real6ToDouble(Real6 a);
// Nearest Real6 (ties to even); false when the magnitude is beyond the format (or not finite).
// Magnitudes below the smallest Real6 become zero.
bool Real6FromDouble(double value, Real6* out);

// The parts of a value: the 40-bit mantissa with its hidden bit 39, and the sign; a value from
// exponent, sign and mantissa (the hidden bit dropped; an exponent of 0 or less gives zero).
uint64_t Real6Mantissa(Real6 a);
bool Real6Negative(Real6 a);
Real6 Real6FromParts(int exponent, bool negative, uint64_t mantissa);
