// The stand-in PC's core: its clock and presenter (the host behind it), waiting, pause debt,
// retrace presentation, scripted keys and the Ctrl-Break signal. The VGA, BIOS and run-time
// files build on these few functions; nothing above the platform calls them but hosts and tests.
// The whole PC is powered on through power_on.h.
#pragma once
#include <cstdint>

struct ScreenChanges;

// A source of machine time. A simulated clock moves only when the machine waits on it.
struct HostClock {
  int64_t (*now)();
  // Returns when machine time has reached deadline, or earlier when wait_input (may be null)
  // reports that input arrived. A real clock sleeps; a simulated one jumps.
  void (*sleep_until)(int64_t deadline, bool (*wait_input)(int64_t max_ns));
  int64_t min_sleep_ns;  // pause debt shorter than this is carried over rather than slept
  // Pause debt is carried instead until it reaches the next moment the program's time shows by
  // itself (a retrace start, a scripted input), however long that is, so a busy effect wakes the
  // host once a retrace rather than once a millisecond; the tick count is read at the program's
  // own time (MachineProgramNow), and any other wait sleeps the debt off first.
  bool carry_to_events = false;
};

// What the machine shows at the start of a retrace.
struct PresentedFrame {
  int64_t retrace;               // index of the retrace since power-on
  int64_t time_ns;               // machine time of its start
  uint8_t bios_mode;             // video mode in effect
  const uint8_t* frame;          // the 320 x 200 frame at A000:0000
  const uint8_t* dac;            // the DAC's 256 entries of three six-bit levels
  const ScreenChanges* changes;  // what differs from the frame and DAC of the previous present
};

// Where frames go and input comes from. Every member may be null.
struct HostPresenter {
  void (*mode_set)(uint8_t bios_mode);
  void (*present)(const PresentedFrame& frame);
  void (*pump_input)();                      // pushes waiting host input with KeyBufferPush
  bool (*wait_input)(int64_t max_ns);        // blocks at most max_ns; true when input arrived
  void (*ica_written)(const uint8_t* area);  // the 16 bytes at 0040:00F0 after a write
  void (*program_end)(int exit_code);
  // present is called only at retraces where the picture changed, and the machine does not
  // wake for the others (a window); otherwise at every retrace (a recorder, an export).
  bool changes_only = false;
};

// The core's part of power-on: clock and presenter taken, no scripted input, no break, no pause
// debt, tick count at start_ticks (ticks since midnight). The clock's current time becomes the
// machine's origin for retraces and ticks only through its own now().
void MachineReset(const HostClock* clock, const HostPresenter* presenter, int32_t start_ticks);
const HostPresenter* MachinePresenter();

// What a retrace presents: the VGA registers its video mode byte, frame and DAC at its reset,
// so that the machine shows them without calling into the VGA.
void MachineRegisterDisplay(const uint8_t* bios_mode, const uint8_t* frame, const uint8_t* dac);
// How the VGA tells what changed since the last present (take: true when anything did), and
// whether anything would be new to a present made now (pending), so that a presenter of changes
// only is woken for it.
using TakeScreenChanges = bool (*)(const uint8_t* frame, const ScreenChanges** changes);
void MachineRegisterChanges(TakeScreenChanges take, bool (*pending)(const uint8_t* frame));

int64_t MachineNow();
// The program's own time: MachineNow, or ahead of it by pause debt carried to the next event.
int64_t MachineProgramNow();
// Presents due retraces, delivers scripted keys and host input, turns a break signal into a key.
void MachineSync();
// MachineSync, returning the clock reading it synced at, for a caller that needs the time too.
int64_t MachineSyncNow();
// MachineProgramNow at a clock reading just taken.
int64_t MachineProgramTimeAt(int64_t now);
// Waits until deadline; with wake_on_key, returns as soon as a key is in the buffer.
void MachineWaitUntil(int64_t deadline, bool wake_on_key);
// Waits for the next event a polling program could see: a tick, a retrace, a key. Over a
// presenter of changes only, with nothing new to show, the next retrace is no such event.
void MachineIdle();
// Waits until a key is in the buffer, or until the tick count reads tick_count or the day's last
// count (kTicksPerDay - 1), at once if it reads either. Over a presenter that takes input as it
// comes (wait_input), with nothing new to show, the ticks between are slept through.
void MachineIdleUntilTick(int32_t tick_count);
// Sleeps off pause debt carried ahead of the clock (carry_to_events), before the world outside
// sees something at once (the status byte, a measurement); other waits do it themselves.
void MachineCatchUp();
// Busy work of ns nanoseconds: pause debt, slept off once it reaches the clock's min_sleep_ns
// (or, with carry_to_events, the next retrace start or scripted input).
void MachineSpend(int64_t ns);
// MachineSpend from a clock reading taken within the same machine call.
void MachineSpendFrom(int64_t now, int64_t ns);

// Keys and breaks scripted at machine times (tests, exports).
void MachineScheduleKey(int64_t at_ns, uint16_t key_word);
void MachineScheduleBreak(int64_t at_ns);
bool MachineHasScheduledInput();

// Ctrl-Break: safe to call from a signal handler; seen at the next MachineSync.
void MachineSignalBreak();
// True once a break has reached the key buffer and until the run-time handles it.
bool MachineBreakPending();
void MachineClearBreak();

// Tick count (ticks since midnight) as the BIOS keeps it at time t.
int32_t MachineTickCountAt(int64_t t);
void MachineSetTickCount(int32_t ticks);
