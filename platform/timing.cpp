// Waits and the clock as a program sees them: spin loops and delays spend machine time, and the
// time of day is worked out from the timer ticks, so it moves in the tick count's 55 ms steps.
#include "platform/timing.h"

#include "platform/machine.h"
#include "platform/machine_time.h"

void Spin(uint32_t iterations) { MachineSpend(int64_t(iterations) * kSpinIterationNs); }

void Delay(uint16_t ms) { MachineWaitUntil(MachineNow() + int64_t(ms) * 1'000'000, false); }

void IdleUntilTick(int32_t tick_count) { MachineIdleUntilTick(tick_count); }

DosTime DosGetTime() {
  MachineSync();
  int64_t ticks = MachineTickCountAt(MachineProgramNow());
  int64_t centis = ticks * kPitDivisor * 100 / kPitHz;
  DosTime t;
  t.hour = uint8_t(centis / 360000 % 24);
  t.minute = uint8_t(centis / 6000 % 60);
  t.second = uint8_t(centis / 100 % 60);
  t.hundredths = uint8_t(centis % 100);
  return t;
}
