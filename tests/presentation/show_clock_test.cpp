// The show clock on the BIOS tick count and the key reader, on the virtual host.
#include <gtest/gtest.h>

#include "platform/bios_data.h"
#include "platform/keyboard.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/real6.h"
#include "platform/virtual_host.h"
#include "player/show_clock.h"

namespace {

// The count the four bytes at 0040:006C hold, set by their bytes low first.
int32_t FromBytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return int32_t(uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24);
}

TEST(TickCount, ReadsTheFourBytesAsOneLittleEndianCount) {
  struct Case {
    int32_t ticks;
    int32_t expected;
  } cases[] = {
      {FromBytes(0xFF, 0x7F, 0x00, 0x00), 32767},
      {FromBytes(0x00, 0x80, 0x00, 0x00), 32768},
      {FromBytes(0x10, 0x20, 0x05, 0x00), 335888},
      {FromBytes(0xAF, 0x00, 0x18, 0x00), kTicksPerDay - 1},
      {0, 0},
  };
  for (const Case& c : cases) {
    VirtualHostPowerOn(nullptr, c.ticks);
    EXPECT_EQ(TickCount(), c.expected) << c.ticks;
  }
}

TEST(TickCount, RunsOnWithoutAJumpPast8000h) {
  VirtualHostPowerOn(nullptr, 0x7FFF);
  EXPECT_EQ(TickCount(), 32767);
  VirtualClockSet(TickTimeNs(1));
  EXPECT_EQ(TickCount(), 32768);
}

// A byte read costs a microsecond, so a tick that falls between the reads of the low and the
// high bytes would give a count that never was: FF 01 for the step from 00FFh to 0100h.
TEST(TickCount, IsNeverTornByATickBetweenItsByteReads) {
  struct Case {
    int32_t before;  // count up to the tick; the tick carries into a higher byte
    int32_t after;
  } cases[] = {
      {0x00FF, 0x0100},
      {0xFFFF, 0x10000},
      {0x0001FFFF, 0x00020000},
      {kTicksPerDay - 1, 0},  // midnight: 0018h 00AFh becomes 0
  };
  for (const Case& c : cases) {
    // Every start from 12 us before the tick to just after it, in half-microsecond steps.
    for (int64_t lead = 12'000; lead >= -500; lead -= 500) {
      VirtualHostPowerOn(nullptr, c.before);
      VirtualClockSet(TickTimeNs(1) - lead);
      int32_t t = TickCount();
      EXPECT_TRUE(t == c.before || t == c.after)
          << std::hex << c.before << " lead " << std::dec << lead << " ns read " << std::hex << t;
      // The count read is the one in the BIOS data area at some moment of the reading.
      if (lead <= 0) {
        EXPECT_EQ(t, c.after);
      }
    }
  }
}

struct ElapsedCase {
  const char* name;
  int32_t clock_start;
  int32_t ticks_now;
  double seconds;
};

// Exact seconds are ticks / 18.2; a clock on the PIT's 18.2065 would be off in the fourth digit.
TEST(ElapsedSeconds, IsTheTickDifferenceOver18Point2) {
  const ElapsedCase cases[] = {
      {"no tick yet", 1000, 1000, 0.0},
      {"one tick", 1000, 1001, 1 / 18.2},
      {"54 ticks", 1000, 1054, 54 / 18.2},
      {"55 ticks", 1000, 1055, 55 / 18.2},
      {"182 ticks are ten seconds", 0, 182, 10.0},
      {"midnight passed", 1572000, 10, 1571990 / 18.2},
      {"across 8000h", 0x7FF0, 0x8010, 32 / 18.2},
  };
  for (const ElapsedCase& c : cases) {
    VirtualHostPowerOn(nullptr, c.clock_start);
    StartClock();
    EXPECT_EQ(ClockStart, c.clock_start) << c.name;
    MachineSetTickCount(c.ticks_now);
    Real6 s = ElapsedSeconds();
    EXPECT_EQ(s.bytes[5] & 0x80, 0) << c.name;
    EXPECT_NEAR(Real6ToDouble(s), c.seconds, 1e-9 * (1 + c.seconds)) << c.name;
  }
}

// The first reading that is no longer less than the slide's Duration ends its time. 18.2 is
// stored a little too large, so 273 ticks come to one step below 15 seconds.
TEST(ElapsedSeconds, ASlideEndsAtTheFirstReadingThatReachesItsDuration) {
  struct Case {
    Real6 duration;
    int32_t ticks_to_end;
  } cases[] = {
      {{{0x82, 0x00, 0x00, 0x00, 0x00, 0x40}}, 55},   // 3.0
      {{{0x84, 0x00, 0x00, 0x00, 0x00, 0x70}}, 274},  // 15.0
      {{{0x84, 0x00, 0x00, 0x00, 0x00, 0x20}}, 182},  // 10.0
  };
  for (const Case& c : cases) {
    VirtualHostPowerOn(nullptr, 1000);
    StartClock();
    MachineSetTickCount(1000 + c.ticks_to_end - 1);
    EXPECT_TRUE(Real6Less(ElapsedSeconds(), c.duration)) << c.ticks_to_end;
    MachineSetTickCount(1000 + c.ticks_to_end);
    EXPECT_FALSE(Real6Less(ElapsedSeconds(), c.duration)) << c.ticks_to_end;
  }
}

TEST(ElapsedSeconds, StaysZeroUntilTheNextTimerTick) {
  VirtualHostPowerOn(nullptr, 500);
  VirtualClockSet(TickTimeNs(3) + 1000);
  StartClock();
  VirtualClockSet(TickTimeNs(4) - 20'000);  // the reading itself takes a few microseconds
  EXPECT_EQ(Real6ToDouble(ElapsedSeconds()), 0.0);
  VirtualClockSet(TickTimeNs(4));
  EXPECT_NEAR(Real6ToDouble(ElapsedSeconds()), 1 / 18.2, 1e-12);
}

struct KeyCase {
  const char* name;
  uint16_t key_word;  // scan code << 8 | character, as the BIOS buffer holds it
  bool upper;
  int16_t key;
  int16_t scan;
};

TEST(GetKey, GivesTheCharacterOr27AndTheScanCodeAndLeavesNothingPending) {
  const KeyCase cases[] = {
      {"a upper-cased", 0x1E61, true, 65, 0},
      {"Z", 0x2C5A, true, 90, 0},
      {"character 130 is no letter", 0x0082, true, 130, 0},
      {"a as it is", 0x1E61, false, 97, 0},
      {"z upper-cased", 0x2C7A, true, 90, 0},
      {"Escape", 0x011B, true, 27, 0},
      {"F1", 0x3B00, true, 27, 59},
      {"F1 without upper-casing", 0x3B00, false, 27, 59},
      {"grey cursor up", 0x48E0, true, 27, 0x48},
  };
  for (const KeyCase& c : cases) {
    VirtualHostPowerOn(nullptr, 0);
    KeyBufferPush(c.key_word);
    int16_t key = -1, scan = -1;
    GetKey(&key, &scan, c.upper);
    EXPECT_EQ(key, c.key) << c.name;
    EXPECT_EQ(scan, c.scan) << c.name;
    EXPECT_FALSE(KeyPressed()) << c.name;
  }
}

TEST(GetKey, WaitsForAKeyAndTakesOnlyOne) {
  VirtualHostPowerOn(nullptr, 0);
  const int64_t at = 250'000'000;
  MachineScheduleKey(at, 0x3D00);  // F3
  MachineScheduleKey(at, 0x1E61);
  int16_t key = 0, scan = 0;
  GetKey(&key, &scan, true);
  EXPECT_GE(MachineNow(), at);
  EXPECT_EQ(key, 27);
  EXPECT_EQ(scan, 0x3D);
  ASSERT_TRUE(KeyPressed());
  GetKey(&key, &scan, false);
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(scan, 0);
  EXPECT_FALSE(KeyPressed());
}

}  // namespace
