// The machine's clock: retraces and ticks, waiting on the virtual and the real clock, key input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/bios_data_access.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/bios_key_buffer.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/power_on.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace {

TEST(MachineTime, RetracesComeAt70Point0863Hertz) {
  // 1000 frames of 800 x 449 dots at 25.175 MHz.
  EXPECT_NEAR(double(RetraceStartNs(1000) - RetraceStartNs(0)), 1000 * 359200 / 25.175e6 * 1e9, 1.0);
  EXPECT_EQ(RetraceStartNs(0), (int64_t(412) * 800 * 40000 + 1006) / 1007);
  for (int64_t k : {0, 1, 69, 70, 123456}) {
    int64_t start = RetraceStartNs(k);
    EXPECT_EQ(RetraceIndexAt(start), k);
    EXPECT_EQ(RetraceIndexAt(start - 1), k - 1);
    EXPECT_TRUE(InRetraceAt(start));
    EXPECT_TRUE(InRetraceAt(start + 63'000));  // two lines of 31.78 us
    EXPECT_FALSE(InRetraceAt(start + 64'000));
    EXPECT_FALSE(InRetraceAt(start - 1));
    EXPECT_EQ(NextRetraceStartAfter(start), RetraceStartNs(k + 1));
  }
}

TEST(MachineTime, RetraceLookupsAgreeWithRetraceStartsInAnyOrder) {
  // Forward in steps shorter and longer than a frame, then backward, then jumps: the span kept
  // from one lookup must never answer for a time outside it.
  std::vector<int64_t> times;
  for (int64_t t = 0; t < 60'000'000; t += 3'331'117) times.push_back(t);
  for (int64_t t = 60'000'000; t > 0; t -= 14'300'001) times.push_back(t);
  for (int64_t t = RetraceStartNs(500) - 2; t < RetraceStartNs(500) + 2; ++t) times.push_back(t);
  for (int64_t t : {int64_t(9'000'000'000'000), int64_t(5), RetraceStartNs(7) + 63'555, RetraceStartNs(8) - 1})
    times.push_back(t);
  for (int64_t t : times) {
    int64_t k = RetraceIndexAt(t);
    if (k >= 0) {
      EXPECT_LE(RetraceStartNs(k), t) << t;
    }
    EXPECT_GT(RetraceStartNs(k + 1), t) << t;
    EXPECT_EQ(NextRetraceStartAfter(t), RetraceStartNs(k + 1)) << t;
    // Retrace ends 1600 dots after its start, at 40000/1007 ns a dot, rounded up.
    __int128 end_dot = __int128(k) * 359200 + 412 * 800 + 1600;
    int64_t end = int64_t((end_dot * 40000 + 1006) / 1007);
    EXPECT_EQ(InRetraceAt(t), k >= 0 && t < end) << t;
  }
}

TEST(MachineTime, TicksComeAt18Point2065Hertz) {
  EXPECT_EQ(TicksElapsedAt(TickTimeNs(1) - 1), 0);
  EXPECT_EQ(TicksElapsedAt(TickTimeNs(1)), 1);
  // A whole day of ticks, without drift: 1800B0h ticks is 86400.0 s within a second.
  EXPECT_NEAR(double(TickTimeNs(kTicksPerDay)) / 1e9, 86400.0, 1.0);
  EXPECT_EQ(TicksElapsedAt(TickTimeNs(kTicksPerDay)), kTicksPerDay);
}

TEST(VirtualHost, TimeMovesOnlyWhenTheProgramWaits) {
  VirtualHostPowerOn(nullptr, 0);
  EXPECT_EQ(MachineNow(), 0);
  EXPECT_EQ(MachineNow(), 0);
  MachineSpend(625 * 1'600'000);
  EXPECT_EQ(MachineNow(), 1'000'000'000);
  MachineWaitUntil(1'500'000'000, false);
  EXPECT_EQ(MachineNow(), 1'500'000'000);
}

TEST(VirtualHost, PresentsEveryRetraceStartOnce) {
  static std::vector<int64_t> seen;
  seen.clear();
  static const HostPresenter presenter{nullptr,
                                       [](const PresentedFrame& f) {
                                         seen.push_back(f.retrace);
                                         EXPECT_EQ(f.time_ns, RetraceStartNs(f.retrace));
                                       },
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  VirtualHostPowerOn(&presenter, 0);
  MachineWaitUntil(RetraceStartNs(9), false);
  ASSERT_EQ(seen.size(), 10u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int64_t(i));
}

TEST(VirtualHost, TickCountFollowsTimeAndWrapsAtMidnight) {
  VirtualHostPowerOn(nullptr, kTicksPerDay - 1);
  auto read = [] {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | BiosDataRead(uint16_t(kBdaTickCount + i));
    return v;
  };
  EXPECT_EQ(read(), uint32_t(kTicksPerDay - 1));
  MachineWaitUntil(TickTimeNs(1), false);
  EXPECT_EQ(read(), 0u);
  MachineWaitUntil(TickTimeNs(2), false);
  EXPECT_EQ(read(), 1u);
}

// A clock that moves only when the machine sleeps, carrying pause debt to the next event as the
// window host's does; it counts its sleeps.
int64_t g_carry_now = 0;
int g_carry_sleeps = 0;
int g_carry_readings = 0;
const HostClock kCarryClock{[] {
                              ++g_carry_readings;
                              return g_carry_now;
                            },
                            [](int64_t deadline, bool (*)(int64_t)) {
                              ++g_carry_sleeps;
                              if (deadline > g_carry_now) g_carry_now = deadline;
                            },
                            1'000'000, true};
int g_steps = 0;                                   // steps of busy work done
std::vector<std::pair<int64_t, int>> g_presented;  // retrace, steps done when it was presented

TEST(CarriedPauses, ABusyProgramSleepsOnceARetraceAndEachRetraceShowsItsOwnTime) {
  constexpr int64_t kStepNs = 100'000;
  static const HostPresenter presenter{
      nullptr, [](const PresentedFrame& f) { g_presented.push_back({f.retrace, g_steps}); }, nullptr, nullptr, nullptr,
      nullptr};
  g_carry_now = 0;
  g_carry_sleeps = 0;
  g_steps = 0;
  g_presented.clear();
  MachinePowerOn(&kCarryClock, &presenter, 0);
  g_carry_readings = 0;
  // Half a second of steps of 0.1 ms: five thousand of the old millisecond sleeps' worth.
  while (g_steps < 5000) {
    MachineSpend(kStepNs);
    ++g_steps;
    // The tick count is the one at the program's own time, however far its debt runs ahead.
    if (g_steps % 500 == 0) {
      uint32_t ticks = 0;
      for (int i = 3; i >= 0; --i) ticks = ticks << 8 | BiosDataRead(uint16_t(kBdaTickCount + i));
      int64_t program_time = int64_t(g_steps) * kStepNs + 4 * 1000;  // and the four reads' own time
      EXPECT_EQ(ticks, uint32_t(TicksElapsedAt(program_time))) << "step " << g_steps;
    }
  }
  int64_t retraces = RetraceIndexAt(int64_t(g_steps) * kStepNs) + 1;
  EXPECT_LE(g_carry_sleeps, retraces + 1);
  // Steps short of the next retrace are counted without a look at the clock; the tick reads'
  // looks are their own.
  EXPECT_LE(g_carry_readings, 4 * (retraces + 1) + 4 * 10) << "the clock was read at every step";
  // Each retrace shows the steps done by its start, as the program's own time counts them.
  ASSERT_FALSE(g_presented.empty());
  for (auto [retrace, steps] : g_presented) {
    int64_t done = 0, start = RetraceStartNs(retrace);
    for (int j = 0; j < g_steps; ++j) done += (int64_t(j) * kStepNs + (j / 500) * 4000 < start);
    EXPECT_NEAR(steps, done, 1) << "retrace " << retrace;
  }
  // Another wait sleeps the debt off first: the clock reaches the program's time.
  int64_t program_time = MachineProgramNow();
  EXPECT_GT(program_time, MachineNow());
  MachineWaitUntil(MachineNow(), false);
  EXPECT_GE(MachineNow(), program_time);
}

// The window host's shape: a presenter of changes only that takes input as it comes, over a
// clock that counts its sleeps.
int64_t g_idle_now = 0;
int g_idle_sleeps = 0;
const HostClock kIdleClock{[] { return g_idle_now; },
                           [](int64_t deadline, bool (*)(int64_t)) {
                             ++g_idle_sleeps;
                             if (deadline > g_idle_now) g_idle_now = deadline;
                           },
                           1'000'000};

TEST(IdleUntilTick, WakesAtItsCountTheDaysLastCountOrAKeyAndSleepsThroughTheTicksBetween) {
  static const HostPresenter input_waiter{
      nullptr, [](const PresentedFrame&) {}, nullptr, [](int64_t) { return false; }, nullptr, nullptr, true};
  static const HostPresenter no_input_wait{nullptr, [](const PresentedFrame&) {}, nullptr, nullptr, nullptr, nullptr, true};
  constexpr int32_t kLast = kTicksPerDay - 1;
  struct Case {
    const char* what;
    int32_t start, target;
    int64_t key_at_tick;  // ticks after the start, or -1
    int32_t woken_at;
  };
  const Case cases[] = {
      {"a count ahead", 1000, 1500, -1, 1500},
      {"the count it reads", 1000, 1000, -1, 1000},
      {"a count past midnight", kLast - 10, 5, -1, kLast},
      {"a count behind", 1000, 999, -1, kLast},
      {"the day's last count", kLast, 5, -1, kLast},
      {"no count", 100, -1, -1, kLast},
      {"a key before the count", 1000, 1500, 100, 1100},
  };
  for (const Case& c : cases)
    for (bool waits_for_input : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (waits_for_input ? ", input waited for" : ", input polled"));
      g_idle_now = 0;
      MachinePowerOn(&kIdleClock, waits_for_input ? &input_waiter : &no_input_wait, c.start);
      if (c.key_at_tick >= 0) MachineScheduleKey(TickTimeNs(c.key_at_tick), 0x1E61);
      g_idle_sleeps = 0;
      MachineIdleUntilTick(c.target);
      int sleeps = g_idle_sleeps;
      EXPECT_EQ(MachineTickCountAt(MachineProgramNow()), c.woken_at);
      EXPECT_EQ(KeyPressed(), c.key_at_tick >= 0);
      int64_t ticks = (c.woken_at - c.start + kTicksPerDay) % kTicksPerDay;
      if (waits_for_input) {
        EXPECT_LE(sleeps, ticks > 0 ? 2 : 0) << "woke at ticks nothing could see";
      } else {
        EXPECT_GE(sleeps, ticks) << "slept past a tick with no way to be woken by a key";
      }
    }
}

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndDropsTheSixteenth) {
  VirtualHostPowerOn(nullptr, 0);
  for (uint16_t k = 1; k <= 15; ++k) EXPECT_TRUE(KeyBufferPush(k));
  EXPECT_FALSE(KeyBufferPush(16));
  uint16_t w;
  for (uint16_t k = 1; k <= 15; ++k) {
    ASSERT_TRUE(KeyBufferPop(&w));
    EXPECT_EQ(w, k);
  }
  EXPECT_FALSE(KeyBufferPop(&w));
  // The ring wraps around its 16 slots.
  for (uint16_t k = 100; k < 140; ++k) {
    EXPECT_TRUE(KeyBufferPush(k));
    ASSERT_TRUE(KeyBufferPop(&w));
    EXPECT_EQ(w, k);
  }
}

TEST(Keyboard, ScriptedKeysArriveAtTheirTimeAndPollingWaitsForEvents) {
  VirtualHostPowerOn(nullptr, 0);
  MachineScheduleKey(2'000'000'000, 0x1E61);  // 'a'
  MachineScheduleKey(2'000'000'000, 0x3B00);  // F1
  int polls = 0;
  while (!KeyPressed()) ++polls;
  EXPECT_EQ(MachineNow(), 2'000'000'000);
  // Each empty poll moved on to the next tick or retrace: about 2 s x (18.2 + 70.1) events.
  EXPECT_GT(polls, 150);
  EXPECT_LT(polls, 190);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());  // the scan code half still waits
  EXPECT_EQ(ReadKey(), 0x3B);
  EXPECT_EQ(UpCase('a'), 'A');
  EXPECT_EQ(UpCase('z'), 'Z');
  EXPECT_EQ(UpCase('{'), '{');
  EXPECT_EQ(UpCase(130), 130);
}

TEST(Keyboard, BreakIsSeenByAKeyReadOrAfterAConsoleWrite) {
  struct Case {
    const char* name;
    void (*after_break)();
    const char* output;  // standard output of the program
  };
  const Case cases[] = {
      {"key read", [] { ReadKey(); }, "^\\^C\n$"},  // the key typed before the break is gone
      {"console write", [] { ConsoleWriteLine("x"); }, "^x\\^C\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);  // let the death test see standard output
          VirtualHostPowerOn(nullptr, 0);
          MachineScheduleKey(1'000'000, 0x1E61);
          MachineScheduleBreak(5'000'000);
          MachineWaitUntil(10'000'000, false);
          c.after_break();
        },
        ::testing::ExitedWithCode(255), c.output);
  }
}

}  // namespace
