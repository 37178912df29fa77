// The 6-byte real: byte 0 the biased exponent (0 means zero), bytes 1..5 a 40-bit little-endian
// field of 39 fraction bits and the sign in bit 39. Value (-1)^s * (1 + f/2^39) * 2^(e-129).
#pragma once
#include <cstdint>

struct Real6 {
  uint8_t bytes[6];
};

Real6 Real6FromInt32(int32_t value);
// Correctly rounded quotient (to nearest, ties to even); division by zero is run-time error 200.
Real6 Real6Divide(Real6 a, Real6 b);
// -1, 0 or 1.
int Real6Compare(Real6 a, Real6 b);
bool Real6Less(Real6 a, Real6 b);
Real6 Real6Abs(Real6 a);
// Towards zero; outside the 32-bit range is run-time error 207.
int32_t Real6Trunc(Real6 a);

// Exact: every Real6 is a double.
double Real6ToDouble(Real6 a);
// Nearest Real6 (ties to even); false when the magnitude is beyond the format (or not finite).
// Magnitudes below the smallest Real6 become zero.
bool Real6FromDouble(double value, Real6* out);
