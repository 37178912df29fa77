// Real6 values on the 40-bit mantissa with its hidden bit, m = 2^39 + f, so that a value is
// m * 2^(e - 168).
#include "platform/real6.h"

#include <cmath>

namespace {

constexpr uint64_t kHidden = uint64_t(1) << 39;
constexpr uint64_t kFractionMask = kHidden - 1;

// Byte 5 goes in first and ends on top, so the sign is bit 39 of the result.
uint64_t Field(Real6 a) {
  uint64_t v = 0;
  for (int i = 5; i >= 1; --i) v = (v << 8) | a.bytes[i];
  return v;
}

}  // namespace

// Callers keep exponent at 255 or below, as byte 0 would drop the higher bits; a zero comes out
// without a sign.
Real6 Real6FromParts(int exponent, bool negative, uint64_t mantissa) {
  Real6 r{};
  if (exponent <= 0) return r;
  uint64_t field = (mantissa & kFractionMask) | (negative ? uint64_t(1) << 39 : 0);
  r.bytes[0] = uint8_t(exponent);
  for (int i = 1; i <= 5; ++i) {
    r.bytes[i] = uint8_t(field);
    field >>= 8;
  }
  return r;
}

bool Real6Negative(Real6 a) { return (a.bytes[5] & 0x80) != 0; }
uint64_t Real6Mantissa(Real6 a) { return kHidden | (Field(a) & kFractionMask); }

double Real6ToDouble(Real6 a) {
  if (a.bytes[0] == 0) return 0.0;
  double v = std::ldexp(double(Real6Mantissa(a)), int(a.bytes[0]) - 168);
  return Real6Negative(a) ? -v : v;
}

bool Real6FromDouble(double value, Real6* out) {
  *out = Real6{};
  if (!std::isfinite(value)) return false;
  if (value == 0.0) return true;
  int k;
  double fraction = std::frexp(std::fabs(value), &k);
  // For 1.0 the fraction is 0.5 and k is 1, so m = 2^39, the hidden bit alone, and e = 129.
  uint64_t m = uint64_t(std::nearbyint(std::ldexp(fraction, 40)));
  int e = k + 128;
  // Rounding up can carry to 2^40, one bit too many; halving m and raising e keeps the value.
  if (m == (uint64_t(1) << 40)) {
    m >>= 1;
    ++e;
  }
  if (e > 255) return false;
  *out = Real6FromParts(e, value < 0, m);
  return true;
}

Real6 Real6FromInt32(int32_t value) {
  Real6 r;
  Real6FromDouble(double(value), &r);
  return r;
}

// A double holds the 40-bit mantissa exactly, so neighbouring values stay distinct.
int Real6Compare(Real6 a, Real6 b) {
  double x = Real6ToDouble(a), y = Real6ToDouble(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool Real6Less(Real6 a, Real6 b) { return Real6Compare(a, b) < 0; }

Real6 Real6Abs(Real6 a) {
  a.bytes[5] &= 0x7F;
  return a;
}
