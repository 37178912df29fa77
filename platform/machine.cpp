// The machine core: one clock, one presenter, and everything that happens as time moves on.
#include "platform/machine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/bios_key_buffer.h"
#include "platform/machine_time.h"

namespace {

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
  // The event carried debt was last found short of, or -1. The clock only moves on and a new
  // scripted input clears it, so it never lies beyond the event a reading now would find.
  int64_t carried_until = -1;
  bool in_pause_wait = false;
  int64_t tick_base = 0;                  // ticks since midnight at machine time 0
  std::vector<ScheduledInput> scheduled;  // sorted by time
  size_t next_scheduled = 0;
  bool break_pending = false;
  const uint8_t* bios_mode = nullptr;  // registered by the VGA
  const uint8_t* frame = nullptr;
  const uint8_t* dac = nullptr;
  TakeScreenChanges take_changes = nullptr;  // registered by the VGA
  bool (*changes_pending)(const uint8_t* frame) = nullptr;
  // The frame is known to be the last picture taken: a look found it so, or a take made it so.
  // Only the program writes the frame, and it runs only between the machine's outermost calls,
  // so this holds until the next of them begins; a held slide compares once a wake-up, not at
  // every look.
  bool frame_settled = false;
  int call_depth = 0;
};

Machine g_machine;

// One of the machine's entry points; the program may have written the frame before the outermost.
struct MachineCall {
  MachineCall() {
    if (g_machine.call_depth++ == 0) g_machine.frame_settled = false;
  }
  ~MachineCall() { --g_machine.call_depth; }
  MachineCall(const MachineCall&) = delete;
  MachineCall& operator=(const MachineCall&) = delete;
};
volatile std::sig_atomic_t g_break_signal = 0;

void PresentDue(int64_t now) {
  int64_t k = RetraceIndexAt(now);
  if (k <= g_machine.last_presented_retrace) return;
  g_machine.last_presented_retrace = k;
  const HostPresenter* p = g_machine.presenter;
  if (p && p->pump_input) p->pump_input();
  if (p && p->present && g_machine.frame) {
    if (p->changes_only && g_machine.frame_settled) return;
    const ScreenChanges* changes = nullptr;
    bool changed = !g_machine.take_changes || g_machine.take_changes(g_machine.frame, &changes);
    g_machine.frame_settled = g_machine.take_changes != nullptr;
    if (p->changes_only && !changed) return;
    PresentedFrame f{k, RetraceStartNs(k), *g_machine.bios_mode, g_machine.frame, g_machine.dac, changes};
    p->present(f);
  }
}

// Whether the next retrace start must be waited for: a presenter of changes only needs it only
// when there is something new to show.
bool RetraceWanted() {
  const HostPresenter* p = g_machine.presenter;
  if (!p || !p->present || !p->changes_only || !g_machine.changes_pending || !g_machine.frame) return true;
  if (g_machine.frame_settled) return false;
  g_machine.frame_settled = !g_machine.changes_pending(g_machine.frame);
  return !g_machine.frame_settled;
}

// With nothing new to show, a wait sleeps to its deadline in one go when the host wakes it for
// input; otherwise, and for a wait for ever (never handed to the host whole), the next tick is
// soon enough.
bool SleepsToDeadline(int64_t deadline) {
  const HostPresenter* p = g_machine.presenter;
  return p && p->wait_input && deadline != std::numeric_limits<int64_t>::max();
}

void DeliverScheduled(int64_t now) {
  auto& s = g_machine.scheduled;
  while (g_machine.next_scheduled < s.size() && s[g_machine.next_scheduled].at_ns <= now) {
    const ScheduledInput& in = s[g_machine.next_scheduled++];
    if (in.is_break)
      MachineSignalBreak();
    else
      KeyBufferPush(in.key_word);
  }
}

int64_t NextScheduledTime() {
  auto& s = g_machine.scheduled;
  return g_machine.next_scheduled < s.size() ? s[g_machine.next_scheduled].at_ns : std::numeric_limits<int64_t>::max();
}

// Inputs at the same time keep the order in which they were scripted.
void Schedule(ScheduledInput in) {
  g_machine.carried_until = -1;
  auto& s = g_machine.scheduled;
  auto it = s.begin() + long(g_machine.next_scheduled);
  while (it != s.end() && it->at_ns <= in.at_ns) ++it;
  s.insert(it, in);
}

}  // namespace

void MachineReset(const HostClock* clock, const HostPresenter* presenter, int32_t start_ticks) {
  g_machine = Machine{};
  g_machine.clock = clock;
  g_machine.presenter = presenter;
  g_break_signal = 0;
  int64_t now = clock->now();
  g_machine.tick_base = start_ticks - TicksElapsedAt(now);
  g_machine.last_presented_retrace = RetraceIndexAt(now);
}

const HostPresenter* MachinePresenter() { return g_machine.presenter; }

void MachineRegisterDisplay(const uint8_t* bios_mode, const uint8_t* frame, const uint8_t* dac) {
  g_machine.bios_mode = bios_mode;
  g_machine.frame = frame;
  g_machine.dac = dac;
}

void MachineRegisterChanges(TakeScreenChanges take, bool (*pending)(const uint8_t* frame)) {
  g_machine.take_changes = take;
  g_machine.changes_pending = pending;
}

int64_t MachineNow() { return g_machine.clock->now(); }

int64_t MachineProgramNow() { return MachineProgramTimeAt(MachineNow()); }

int64_t MachineProgramTimeAt(int64_t now) {
  return g_machine.clock->carry_to_events && g_machine.pause_deadline > now ? g_machine.pause_deadline : now;
}

namespace {

// MachineSync at a time just read: a wake-up reads the clock once for everything it does.
void SyncAt(int64_t now) {
  DeliverScheduled(now);
  if (g_break_signal) {
    g_break_signal = 0;
    g_machine.break_pending = true;
    KeyBufferClear();  // the BIOS empties the buffer and leaves one zero word for Ctrl-Break
    KeyBufferPush(0x0000);
  }
  PresentDue(now);
}

// Pause debt carried ahead of the clock that is worth a sleep of its own.
bool CatchUpDue(int64_t now) {
  // Debt under the clock's shortest sleep is dropped, as it always was: a wake-up costs more.
  return !g_machine.in_pause_wait && g_machine.clock->carry_to_events && g_machine.pause_deadline >= 0 &&
         g_machine.pause_deadline - now >= g_machine.clock->min_sleep_ns;
}

void CatchUpFrom(int64_t now);

// MachineWaitUntil from a time just read.
void WaitFrom(int64_t now, int64_t deadline, bool wake_on_key) {
  // Any other wait puts the program back in step with the clock: no debt runs on past it. Debt
  // carried to the next event is time the program has run ahead of the clock, and is slept first,
  // or an effect would end up to a retrace early.
  if (!g_machine.in_pause_wait) {
    if (CatchUpDue(now)) {
      CatchUpFrom(now);
      now = MachineNow();
    }
    g_machine.pause_deadline = -1;
  }
  for (;;) {
    SyncAt(now);
    if (wake_on_key && KeyBufferWaiting()) return;
    if (now >= deadline) return;
    if (deadline == std::numeric_limits<int64_t>::max() && g_machine.clock->min_sleep_ns == 0 &&
        NextScheduledTime() == std::numeric_limits<int64_t>::max() && !KeyBufferWaiting()) {
      // A simulated machine that waits for input nobody will give would run for ever.
      std::fputs("virtual machine: waiting for a key that no script will press\n", stderr);
      std::abort();
    }
    int64_t step = deadline;
    int64_t next_retrace = NextRetraceStartAfter(now);
    if (next_retrace < step) {
      if (RetraceWanted())
        step = next_retrace;
      else if (!SleepsToDeadline(deadline))
        step = std::min(step, TickTimeNs(TicksElapsedAt(now) + 1));
    }
    int64_t next_input = NextScheduledTime();
    if (next_input < step) step = next_input;
    const HostPresenter* p = g_machine.presenter;
    g_machine.clock->sleep_until(step, p ? p->wait_input : nullptr);
    now = MachineNow();
  }
}

void CatchUpFrom(int64_t now) {
  g_machine.in_pause_wait = true;
  WaitFrom(now, g_machine.pause_deadline, false);
  g_machine.in_pause_wait = false;
}

}  // namespace

void MachineSync() {
  MachineCall call;
  SyncAt(MachineNow());
}

int64_t MachineSyncNow() {
  MachineCall call;
  int64_t now = MachineNow();
  SyncAt(now);
  return now;
}

void MachineWaitUntil(int64_t deadline, bool wake_on_key) {
  MachineCall call;
  WaitFrom(MachineNow(), deadline, wake_on_key);
}

void MachineCatchUp() {
  MachineCall call;
  if (g_machine.in_pause_wait || !g_machine.clock->carry_to_events || g_machine.pause_deadline < 0) return;
  int64_t now = MachineNow();
  if (CatchUpDue(now)) CatchUpFrom(now);
}

void MachineIdle() {
  MachineCall call;
  int64_t now = MachineNow();
  int64_t next_tick = TickTimeNs(TicksElapsedAt(now) + 1);
  int64_t next_retrace = NextRetraceStartAfter(now);
  if (next_retrace < next_tick && RetraceWanted()) next_tick = next_retrace;
  WaitFrom(now, next_tick, true);
}

void MachineIdleUntilTick(int32_t tick_count) {
  MachineCall call;
  int64_t now = MachineNow();
  // The count is what the program would read: at its own time, ahead by any pause debt.
  int64_t program = MachineProgramTimeAt(now);
  int64_t elapsed = TicksElapsedAt(program);
  int32_t count = MachineTickCountAt(program);
  int64_t to_last = kTicksPerDay - 1 - count;
  int64_t to_count = tick_count >= 0 && tick_count < kTicksPerDay
                         ? (int64_t(tick_count) - count + kTicksPerDay) % kTicksPerDay
                         : to_last;
  int64_t ahead = std::min(to_count, to_last);
  if (ahead > 0) WaitFrom(now, TickTimeNs(elapsed + ahead), true);
}

namespace {

// The first moment after now at which the program's progress shows by itself: the frame at a
// retrace start, a scripted key or break. The tick count shows only when it is read, and is read
// at the program's own time (MachineProgramNow).
int64_t NextVisibleAfter(int64_t now) { return std::min(NextRetraceStartAfter(now), NextScheduledTime()); }

}  // namespace

void MachineSpend(int64_t ns) {
  MachineCall call;
  // Debt that stays short of the event it is carried to changes nothing a reading of the clock
  // would decide: a sweep spends at every byte, and the clock is read once a retrace instead.
  if (g_machine.clock->carry_to_events && g_machine.pause_deadline >= 0 &&
      g_machine.pause_deadline + ns < g_machine.carried_until) {
    g_machine.pause_deadline += ns;
    return;
  }
  MachineSpendFrom(MachineNow(), ns);
}

void MachineSpendFrom(int64_t now, int64_t ns) {
  MachineCall call;
  // Time the host took while the debt ran (presenting a frame, waking late) is not the program's:
  // the debt keeps its own schedule, so an effect keeps its length however long a present takes.
  if (g_machine.pause_deadline < 0 || g_machine.pause_deadline < now - kPauseCarryLimitNs)
    g_machine.pause_deadline = now;
  g_machine.pause_deadline += ns;
  int64_t until = g_machine.pause_deadline;
  bool due = until - now >= g_machine.clock->min_sleep_ns;
  if (g_machine.clock->carry_to_events) {
    // Slept only to the event the debt reaches; what lies beyond it is carried on to the next.
    until = NextVisibleAfter(now);
    due = g_machine.pause_deadline >= until;
    g_machine.carried_until = due ? -1 : until;
  }
  if (due) {
    g_machine.in_pause_wait = true;
    WaitFrom(now, until, false);
    g_machine.in_pause_wait = false;
  }
}

void MachineScheduleKey(int64_t at_ns, uint16_t key_word) { Schedule(ScheduledInput{at_ns, key_word, false}); }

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

void MachineSetTickCount(int32_t ticks) { g_machine.tick_base = ticks - TicksElapsedAt(MachineNow()); }
