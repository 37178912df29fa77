// Simulated time: waiting is a jump to the deadline, never a sleep.
#include "platform/virtual_host.h"

namespace {
int64_t g_now = 0;

int64_t Now() { return g_now; }
void SleepUntil(int64_t deadline, bool (*)(int64_t)) {
  if (deadline > g_now) g_now = deadline;
}
const HostClock kVirtualClock{Now, SleepUntil, 0};
}  // namespace

const HostClock* VirtualClock() { return &kVirtualClock; }
int64_t VirtualClockNow() { return g_now; }
void VirtualClockSet(int64_t t) {
  if (t > g_now) g_now = t;
}

void VirtualHostPowerOn(const HostPresenter* presenter, int32_t start_ticks) {
  g_now = 0;
  MachinePowerOn(&kVirtualClock, presenter, start_ticks);
}
