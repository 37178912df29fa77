// The machine core: one clock, one presenter, and everything that happens as time moves on.
#include "platform/machine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/vga.h"

namespace {

constexpr uint16_t kKeyHead = 0x1A;
constexpr uint16_t kKeyTail = 0x1C;
constexpr uint16_t kKeyBufferStart = 0x1E;
constexpr uint16_t kKeyBufferEnd = 0x3E;
// Pause debt may fall behind the clock by the host's own time (a present, a late wake-up); up
// to this much is carried and made good, beyond it the debt starts afresh from the present.
constexpr int64_t kPauseCarryLimitNs = 250'000'000;

struct ScheduledInput {
  int64_t at_ns;
  uint16_t key_word;
  bool is_break;
};

struct Machine {
  const HostClock* clock = nullptr;
  const HostPresenter* presenter = nullptr;
  int64_t last_presented_retrace = -1;
  int64_t pause_deadline = -1;  // -1: no pause debt under way
  bool in_pause_wait = false;
  int64_t tick_base = 0;  // ticks since midnight at machine time 0
  std::vector<ScheduledInput> scheduled;  // sorted by time
  size_t next_scheduled = 0;
  bool break_pending = false;
};

Machine g_machine;
volatile std::sig_atomic_t g_break_signal = 0;

uint8_t* Bda() { return FarBytes(MakeFar(kBiosDataSegment, 0)); }
uint16_t BdaWord(uint16_t off) { return uint16_t(Bda()[off] | (Bda()[off + 1] << 8)); }
void SetBdaWord(uint16_t off, uint16_t v) {
  Bda()[off] = uint8_t(v);
  Bda()[off + 1] = uint8_t(v >> 8);
}
uint16_t NextSlot(uint16_t slot) {
  slot = uint16_t(slot + 2);
  return slot >= kKeyBufferEnd ? kKeyBufferStart : slot;
}

void PresentDue(int64_t now) {
  int64_t k = RetraceIndexAt(now);
  if (k <= g_machine.last_presented_retrace) return;
  g_machine.last_presented_retrace = k;
  const HostPresenter* p = g_machine.presenter;
  if (p && p->pump_input) p->pump_input();
  if (p && p->present) {
    PresentedFrame f{k, RetraceStartNs(k), BiosVideoMode(), FarBytes(MakeFar(kGraphicsSegment, 0)),
                     DacLevels()};
    p->present(f);
  }
}

void DeliverScheduled(int64_t now) {
  auto& s = g_machine.scheduled;
  while (g_machine.next_scheduled < s.size() && s[g_machine.next_scheduled].at_ns <= now) {
    const ScheduledInput& in = s[g_machine.next_scheduled++];
    if (in.is_break)
      MachineSignalBreak();
    else
      MachinePushKey(in.key_word);
  }
}

int64_t NextScheduledTime() {
  auto& s = g_machine.scheduled;
  return g_machine.next_scheduled < s.size() ? s[g_machine.next_scheduled].at_ns
                                             : std::numeric_limits<int64_t>::max();
}

// Inputs at the same time keep the order in which they were scripted.
void Schedule(ScheduledInput in) {
  auto& s = g_machine.scheduled;
  auto it = s.begin() + long(g_machine.next_scheduled);
  while (it != s.end() && it->at_ns <= in.at_ns) ++it;
  s.insert(it, in);
}

bool KeyWaiting() { return BdaWord(kKeyHead) != BdaWord(kKeyTail); }

}  // namespace

void MachinePowerOn(const HostClock* clock, const HostPresenter* presenter, int32_t start_ticks) {
  g_machine = Machine{};
  g_machine.clock = clock;
  g_machine.presenter = presenter;
  g_break_signal = 0;
  std::memset(AddressSpace(), 0, kAddressSpaceBytes);
  SetBdaWord(kKeyHead, kKeyBufferStart);
  SetBdaWord(kKeyTail, kKeyBufferStart);
  int64_t now = clock->now();
  g_machine.tick_base = start_ticks - TicksElapsedAt(now);
  g_machine.last_presented_retrace = RetraceIndexAt(now);
  VgaPowerOn();
}

const HostClock* MachineClock() { return g_machine.clock; }
const HostPresenter* MachinePresenter() { return g_machine.presenter; }

int64_t MachineNow() { return g_machine.clock->now(); }

void MachineSync() {
  int64_t now = MachineNow();
  DeliverScheduled(now);
  if (g_break_signal) {
    g_break_signal = 0;
    g_machine.break_pending = true;
    MachineClearKeys();  // the BIOS empties the buffer and leaves one zero word for Ctrl-Break
    MachinePushKey(0x0000);
  }
  PresentDue(now);
}

void MachineWaitUntil(int64_t deadline, bool wake_on_key) {
  // Any other wait puts the program back in step with the clock: no debt runs on past it.
  if (!g_machine.in_pause_wait) g_machine.pause_deadline = -1;
  for (;;) {
    MachineSync();
    if (wake_on_key && KeyWaiting()) return;
    int64_t now = MachineNow();
    if (now >= deadline) return;
    if (deadline == std::numeric_limits<int64_t>::max() && g_machine.clock->min_sleep_ns == 0 &&
        NextScheduledTime() == std::numeric_limits<int64_t>::max() && !KeyWaiting()) {
      // A simulated machine that waits for input nobody will give would run for ever.
      std::fputs("virtual machine: waiting for a key that no script will press\n", stderr);
      std::abort();
    }
    int64_t step = deadline;
    int64_t next_retrace = NextRetraceStartAfter(now);
    if (next_retrace < step) step = next_retrace;
    int64_t next_input = NextScheduledTime();
    if (next_input < step) step = next_input;
    const HostPresenter* p = g_machine.presenter;
    g_machine.clock->sleep_until(step, p ? p->wait_input : nullptr);
  }
}

void MachineIdle() {
  int64_t now = MachineNow();
  int64_t next_tick = TickTimeNs(TicksElapsedAt(now) + 1);
  int64_t next_retrace = NextRetraceStartAfter(now);
  MachineWaitUntil(next_tick < next_retrace ? next_tick : next_retrace, true);
}

void MachineSpend(int64_t ns) {
  int64_t now = MachineNow();
  // Time the host took while the debt ran (presenting a frame, waking late) is not the program's:
  // the debt keeps its own schedule, so an effect keeps its length however long a present takes.
  if (g_machine.pause_deadline < 0 || g_machine.pause_deadline < now - kPauseCarryLimitNs)
    g_machine.pause_deadline = now;
  g_machine.pause_deadline += ns;
  if (g_machine.pause_deadline - now >= g_machine.clock->min_sleep_ns) {
    g_machine.in_pause_wait = true;
    MachineWaitUntil(g_machine.pause_deadline, false);
    g_machine.in_pause_wait = false;
  }
}

bool MachinePushKey(uint16_t key_word) {
  uint16_t tail = BdaWord(kKeyTail);
  uint16_t next = NextSlot(tail);
  if (next == BdaWord(kKeyHead)) return false;
  SetBdaWord(tail, key_word);
  SetBdaWord(kKeyTail, next);
  return true;
}

bool MachinePeekKey(uint16_t* key_word) {
  if (!KeyWaiting()) return false;
  *key_word = BdaWord(BdaWord(kKeyHead));
  return true;
}

bool MachinePopKey(uint16_t* key_word) {
  if (!MachinePeekKey(key_word)) return false;
  SetBdaWord(kKeyHead, NextSlot(BdaWord(kKeyHead)));
  return true;
}

void MachineClearKeys() { SetBdaWord(kKeyHead, BdaWord(kKeyTail)); }

void MachineScheduleKey(int64_t at_ns, uint16_t key_word) {
  Schedule(ScheduledInput{at_ns, key_word, false});
}

void MachineScheduleBreak(int64_t at_ns) { Schedule(ScheduledInput{at_ns, 0, true}); }

bool MachineHasScheduledInput() { return g_machine.next_scheduled < g_machine.scheduled.size(); }

void MachineSignalBreak() { g_break_signal = 1; }
bool MachineBreakPending() { return g_machine.break_pending; }
void MachineClearBreak() { g_machine.break_pending = false; }

int32_t MachineTickCountAt(int64_t t) {
  int64_t ticks = (g_machine.tick_base + TicksElapsedAt(t)) % kTicksPerDay;
  if (ticks < 0) ticks += kTicksPerDay;
  return int32_t(ticks);
}

void MachineSetTickCount(int32_t ticks) {
  g_machine.tick_base = ticks - TicksElapsedAt(MachineNow());
}
