// The machine on a clock that wakes late and a presenter that takes its time, as the real host
// does: effects keep their pause schedule, a retrace wait still sees the retrace it slept for,
// and other waits or a long stall put the program back in step with the clock.
#include <gtest/gtest.h>

#include <limits>

#include "platform/machine.h"
#include "platform/power_on.h"
#include "platform/machine_time.h"
#include "platform/timing.h"
#include "platform/vga.h"

namespace {

int64_t g_now = 0;
int64_t g_overshoot = 0;     // every sleep ends this much after its deadline
int64_t g_present_cost = 0;  // every present takes this long

int64_t Now() { return g_now; }
void SleepUntil(int64_t deadline, bool (*)(int64_t)) {
  if (deadline > g_now) g_now = deadline + g_overshoot;
}
void SlowPresent(const PresentedFrame&) { g_now += g_present_cost; }

const HostClock kLateClock{Now, SleepUntil, 1'000'000};
const HostPresenter kSlowPresenter{nullptr, SlowPresent, nullptr, nullptr, nullptr, nullptr};

void PowerOn(int64_t overshoot_ns, int64_t present_ns) {
  g_now = 0;
  g_overshoot = overshoot_ns;
  g_present_cost = present_ns;
  MachinePowerOn(&kLateClock, &kSlowPresenter, 0);
}

// The retrace wait of the palette write: a retrace under way runs out, then the next one starts.
bool WaitForRetraceStart() {
  int polls = 0;
  while (PortIn(kInputStatus1Port) & kRetraceBit)
    if (++polls > 100000) return false;
  while (!(PortIn(kInputStatus1Port) & kRetraceBit))
    if (++polls > 100000) return false;
  return true;
}

TEST(LateHost, PausesKeepTheirScheduleThroughLateWakeUpsAndSlowPresents) {
  struct Case {
    const char* what;
    int64_t overshoot_ns, present_ns;
  } cases[] = {{"late wake-ups", 300'000, 0}, {"slow presents", 0, 9'000'000}, {"both", 200'000, 12'000'000}};
  for (const Case& c : cases) {
    PowerOn(c.overshoot_ns, c.present_ns);
    int64_t start = MachineNow();
    for (int column = 0; column < 320; ++column) Spin(5000);  // a wipe: 320 x 3.125 ms
    int64_t took = MachineNow() - start;
    EXPECT_GE(took, 1'000'000'000) << c.what;
    // At most one late wake-up and one present beyond the last pause.
    EXPECT_LE(took, 1'000'000'000 + c.overshoot_ns + c.present_ns + 1'000'000) << c.what;
  }
}

TEST(LateHost, ARetraceWaitSeesTheRetraceItWokeUpLateFor) {
  // Later than the 64 us the retrace lasts, and a present at each retrace start on top.
  PowerOn(100'000, 3'000'000);
  int64_t first = RetraceIndexAt(MachineNow()) + 1;
  for (int i = 0; i < 86; ++i) ASSERT_TRUE(WaitForRetraceStart()) << "wait " << i << " never saw a retrace";
  // 86 waits, one retrace each: the fade's 43 palette writes keep their pace.
  EXPECT_EQ(RetraceIndexAt(MachineNow()), first + 85);
}

TEST(LateHost, AnotherWaitPutsTheProgramBackInStep) {
  PowerOn(2'000'000, 0);
  Spin(5000);  // wakes 2 ms late
  Delay(10);
  int64_t start = MachineNow();
  Spin(3200);  // 2 ms that the earlier lateness must not swallow
  EXPECT_GE(MachineNow() - start, 2'000'000);
}

TEST(LateHost, AStallBeyondTheCarryStartsTheDebtAfresh) {
  PowerOn(0, 0);
  Spin(1600);
  g_now += 2'000'000'000;  // the process was stopped for two seconds
  int64_t start = MachineNow();
  for (int i = 0; i < 100; ++i) Spin(1600);  // 100 ms
  EXPECT_GE(MachineNow() - start, 100'000'000);
}

}  // namespace
