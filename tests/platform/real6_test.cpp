// The 6-byte real: byte layout, exact conversion, division and comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/real6_arithmetic.h"

namespace {

// Checks the 6-byte real against byte patterns written by hand and against the host's double
// arithmetic. Bytes builds a value from raw bytes, so the conversions are tested separately in
// each direction before a round trip combines them. Results are compared with memcmp, because a
// difference in the last fraction bit would disappear in a tolerance.
Real6 Bytes(std::initializer_list<int> b) {
  Real6 r{};
  int i = 0;
  for (int v : b) r.bytes[i++] = uint8_t(v);
  return r;
}

TEST(Real6, KnownValuesHaveTheirBytes) {
  struct Case {
    double value;
    Real6 bytes;
  } cases[] = {
      {1.0, Bytes({0x81, 0, 0, 0, 0, 0})},    {2.0, Bytes({0x82, 0, 0, 0, 0, 0})},
      {3.0, Bytes({0x82, 0, 0, 0, 0, 0x40})}, {-3.0, Bytes({0x82, 0, 0, 0, 0, 0xC0})},
      {0.5, Bytes({0x80, 0, 0, 0, 0, 0})},    {0.0, Bytes({0, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    Real6 r;
    ASSERT_TRUE(Real6FromDouble(c.value, &r));
    EXPECT_EQ(std::memcmp(r.bytes, c.bytes.bytes, 6), 0) << c.value;
    EXPECT_EQ(Real6ToDouble(c.bytes), c.value);
  }
  Real6 r;
  ASSERT_TRUE(Real6FromDouble(18.2, &r));
  // 18.2 is 1.1375 x 2^4, so the exponent byte is 0x81 + 4 = 0x85. The fraction repeats without
  // end, and its lowest byte is rounded up from 0x99 to 0x9A.
  const Real6 expected = Bytes({0x85, 0x9A, 0x99, 0x99, 0x99, 0x11});
  EXPECT_EQ(std::memcmp(r.bytes, expected.bytes, 6), 0);
}

TEST(Real6, ExponentZeroIsZeroWhateverTheRest) {
  EXPECT_EQ(Real6ToDouble(Bytes({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})), 0.0);
  EXPECT_EQ(Real6Compare(Bytes({0, 1, 2, 3, 4, 0x85}), Real6FromInt32(0)), 0);
}

TEST(Real6, EveryValueConvertsToDoubleAndBackExactly) {
  for (int e : {1, 2, 100, 129, 200, 255})
    for (uint64_t f : {0ull, 1ull, 0x4000000000ull - 1, 0x123456789ull}) {
      // f fills the 39 fraction bits, lowest byte first. The mask 0x7F keeps the sign bit in the
      // last byte clear, so these values are all positive.
      Real6 r =
          Bytes({e, int(f & 0xFF), int(f >> 8 & 0xFF), int(f >> 16 & 0xFF), int(f >> 24 & 0xFF), int(f >> 32 & 0x7F)});
      Real6 back;
      ASSERT_TRUE(Real6FromDouble(Real6ToDouble(r), &back));
      EXPECT_EQ(std::memcmp(r.bytes, back.bytes, 6), 0) << e << " " << f;
    }
  Real6 out;
  // Values with no 6-byte form, too large or not a number, are refused through the return value.
  EXPECT_FALSE(Real6FromDouble(1e300, &out));
  EXPECT_FALSE(Real6FromDouble(NAN, &out));
}

TEST(Real6, DivisionIsCorrectlyRounded) {
  Real6 rate;
  ASSERT_TRUE(Real6FromDouble(18.2, &rate));
  struct Case {
    int32_t ticks;
    double approx;
  } cases[] = {{55, 3.022}, {54, 2.967}, {1571990, 86373.077}, {0, 0.0}, {-55, -3.022}};
  for (const Case& c : cases) {
    Real6 q = Real6Divide(Real6FromInt32(c.ticks), rate);
    EXPECT_NEAR(Real6ToDouble(q), c.approx, 0.001) << c.ticks;
    // The quotient is the Real6 nearest to the exact one.
    double exact = double(c.ticks) / Real6ToDouble(rate);
    Real6 nearest;
    ASSERT_TRUE(Real6FromDouble(exact, &nearest));
    EXPECT_EQ(std::memcmp(q.bytes, nearest.bytes, 6), 0) << c.ticks;
  }
  Real6 three = Real6FromInt32(3);
  EXPECT_FALSE(Real6Less(Real6Divide(Real6FromInt32(55), rate), three));
  EXPECT_TRUE(Real6Less(Real6Divide(Real6FromInt32(54), rate), three));
  // 1/3 in 39 fraction bits: 1.0101...01 (binary) x 2^-2, rounded up at the last bit.
  Real6 third = Real6Divide(Real6FromInt32(1), Real6FromInt32(3));
  // 2^41 / 3 leaves remainder 2, so the integer division cuts off two thirds and the + 1 rounds to
  // nearest.
  EXPECT_EQ(Real6ToDouble(third), std::ldexp(double((uint64_t(1) << 41) / 3 + 1), -41));
}

TEST(Real6, AbsTruncAndCompare) {
  EXPECT_EQ(Real6ToDouble(Real6Abs(Real6FromInt32(-7))), 7.0);
  Real6 x;
  ASSERT_TRUE(Real6FromDouble(-2.75, &x));
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(Real6Trunc(x), -2);
  EXPECT_EQ(Real6Compare(Real6FromInt32(2), Real6FromInt32(3)), -1);
  EXPECT_EQ(Real6Compare(Real6FromInt32(3), Real6FromInt32(3)), 0);
}

TEST(Real6, DivisionByZeroStops) {
  EXPECT_EXIT(Real6Divide(Real6FromInt32(1), Real6FromInt32(0)), ::testing::ExitedWithCode(200), "");
}

}  // namespace
