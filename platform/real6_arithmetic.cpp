// Division and truncation as the run-time does them, with its run-time errors.
#include "platform/real6_arithmetic.h"

#include <cmath>

#include "platform/run_error.h"

namespace {
constexpr int kErrorDivisionByZero = 200;
constexpr int kErrorFloatOverflow = 205;
constexpr int kErrorInvalidFloat = 207;
}  // namespace

[[gnu::noinline]] Real6 Real6Divide(Real6 a, Real6 b) {
  // The macro reads this function's own return address, hence noinline.
  if (b.bytes[0] == 0) RunErrorAt(kErrorDivisionByZero, PICTAVO_CALLER());
  if (a.bytes[0] == 0) return Real6{};
  using u128 = unsigned __int128;
  // The ratio of the mantissas lies between 1/2 and 2, so q has 41 or 42 bits and dropping s of
  // them leaves 40.
  u128 num = u128(Real6Mantissa(a)) << 41;
  u128 mb = Real6Mantissa(b);
  uint64_t q = uint64_t(num / mb);
  bool sticky = (num % mb) != 0;
  int s = (q >> 41) ? 2 : 1;
  uint64_t m = q >> s;
  uint64_t rest = q & ((uint64_t(1) << s) - 1);
  uint64_t half = uint64_t(1) << (s - 1);
  // A remainder puts the true quotient above an apparent tie, so it rounds up.
  if (rest > half || (rest == half && (sticky || (m & 1)))) ++m;
  // For 1/1, q = 2^41 and s = 2, so e = 129, the exponent of 1.0.
  int e = int(a.bytes[0]) - int(b.bytes[0]) + 127 + s;
  if (m == (uint64_t(1) << 40)) {
    m >>= 1;
    ++e;
  }
  if (e > 255) RunErrorAt(kErrorFloatOverflow, PICTAVO_CALLER());
  return Real6FromParts(e, Real6Negative(a) != Real6Negative(b), m);
}

[[gnu::noinline]] int32_t Real6Trunc(Real6 a) {
  double v = std::trunc(Real6ToDouble(a));
  // Tested after truncation, so 2147483647.5 still passes.
  if (v < -2147483648.0 || v > 2147483647.0) RunErrorAt(kErrorInvalidFloat, PICTAVO_CALLER());
  return int32_t(v);
}
