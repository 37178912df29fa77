// CPU time of the stand-in PC's waits on the real clock: each kind of busy loop a DOS program
// runs (delay, key test, key read, counting loops, retrace polls) for about a second of wall
// time, with the share of one core it took. Nothing here may come near a core.
#include <sys/resource.h>

#include <cstdio>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/power_on.h"
#include "platform/real_clock.h"
#include "platform/timing.h"
#include "platform/vga.h"

namespace {

double ProcessCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Case {
  const char* name;
  void (*wait)();  // about one second of machine time
};

const Case kCases[] = {
    {"Delay(1000)", [] { Delay(1000); }},
    {"key test loop",
     [] {
       const int64_t end = MachineNow() + 1'000'000'000;
       while (MachineNow() < end) KeyPressed();
     }},
    {"key read",
     [] {
       MachineScheduleKey(MachineNow() + 1'000'000'000, 0x1E61);
       ReadKey();
     }},
    {"Spin(25) x 64000",
     [] {
       for (int i = 0; i < 64'000; ++i) Spin(25);
     }},
    {"retrace polls, 70 frames",
     [] {
       for (int frame = 0; frame < 70; ++frame) {
         while (PortIn(kInputStatus1Port) & kRetraceBit) {
         }
         while (!(PortIn(kInputStatus1Port) & kRetraceBit)) {
         }
       }
     }},
};

}  // namespace

int main() {
  MachinePowerOn(RealClock(), nullptr, LocalTimeOfDayTicks());
  int status = 0;
  std::printf("%-26s %9s %9s %8s\n", "wait", "wall s", "cpu s", "core %");
  for (const Case& c : kCases) {
    const int64_t start = MachineNow();
    const double cpu = ProcessCpuSeconds();
    c.wait();
    const double wall = double(MachineNow() - start) / 1e9;
    const double used = ProcessCpuSeconds() - cpu;
    const double share = 100.0 * used / wall;
    std::printf("%-26s %9.3f %9.3f %7.1f%%\n", c.name, wall, used, share);
    if (share > 25.0) status = 1;  // a wait that spins would show near 100 %
  }
  return status;
}
