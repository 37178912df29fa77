// The real host behind the stand-in PC: the monotonic clock, the SDL window on its own thread
// as the screen, the keyboard and the window's close button as the keyboard, SIGINT as
// Ctrl-Break, SIGTERM and SIGHUP as a key, and the inter-application area published in shared
// memory.
#include "platform/sdl/real_host.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/standard_descriptors.h"
#include "platform/bios_key_buffer.h"
#include "platform/frame_write_watch.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/power_on.h"
#include "platform/real_clock.h"
#include "platform/run_error.h"
#include "platform/screen_changes.h"
#include "platform/sdl/ica_publish.h"
#include "platform/sdl/lost_display.h"
#include "platform/sdl/screen_thread.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/window_layout.h"
#include "platform/sdl/window_target.h"
#include "platform/vga.h"

namespace {

constexpr int kExitNoWindow = 1;
constexpr int kExitBadArguments = 2;

char g_title[96] = "Pictavo";
volatile std::sig_atomic_t g_stop_signal = 0;

// Power-on clears the machine's break signal; one that came before it is given again after.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
  g_interrupted = 1;
  MachineSignalBreak();
  NoteStopSignal();
  ScreenThreadWakeForSignal();
}
void OnTerminate(int) {
  g_stop_signal = 1;
  NoteStopSignal();
  ScreenThreadWakeForSignal();
}

void InstallSignal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

void PushKey(uint16_t word) { KeyBufferPush(word); }
void PushStop() { KeyBufferPush(kKeyWordEscape); }
void SignalBreak() { MachineSignalBreak(); }

const ScreenInput kMachineInput{PushKey, PushStop, SignalBreak};

bool TakeStopSignal() {
  if (!g_stop_signal) return false;
  g_stop_signal = 0;
  KeyBufferPush(kKeyWordEscape);
  return true;
}

// --- the presenter ---

// A window that could not be opened ends the program at the machine's next look at the host.
void EndIfNoWindow() {
  char error[256] = "";
  if (!ScreenThreadOpenFailed(error, sizeof error)) return;
  std::fprintf(stderr, "Pictavo: cannot open a window: %s\n", error[0] ? error : "unknown reason");
  Halt(kExitNoWindow);
}

// The window opens on the screen thread while the program goes on: the palette and the first
// picture that follow a mode set wait for retraces of their own, and are drawn once it is open.
void ModeSet(uint8_t bios_mode) {
  if (bios_mode != kBiosMode256Colour) {
    ScreenThreadClose();
    EndIfNoWindow();
    return;
  }
  ScreenThreadOpenLater(g_title);
}

void Present(const PresentedFrame& frame) {
  if (frame.bios_mode == kBiosMode256Colour) ScreenThreadSubmit(frame.frame, frame.dac, *frame.changes);
}

void PumpInput() {
  EndIfNoWindow();
  TakeStopSignal();
  ScreenThreadTakeInput(kMachineInput);
}

bool WaitInput(int64_t max_ns) {
  EndIfNoWindow();
  if (TakeStopSignal()) return true;
  return ScreenThreadWaitInput(max_ns, kMachineInput) || TakeStopSignal();
}

// Readers see the byte when the program's time says it is written, not a retrace before.
void IcaWritten(const uint8_t* area) {
  MachineCatchUp();
  IcaPublish(area);
}

void ProgramEnd(int) {
  ScreenThreadWindowOpen();  // a window still opening has its outcome
  EndIfNoWindow();
  IcaPublishClose();
  ScreenThreadQuit();
}

// Waits of at least this long also watch for input; shorter ones (an effect's pauses) sleep whole.
constexpr int64_t kInputWaitMinNs = 20'000'000;

// The machine's time starts this long before a retrace, as a PC's may start anywhere in a
// frame: the palette a program writes first meets a retrace at once instead of up to a frame
// later, and its first picture is in the window a frame sooner.
constexpr int64_t kRetraceLeadNs = 2'000'000;
int64_t g_time_offset = 0;  // machine time less the real clock's; grows only at power-on

// The real clock taken once: RealClock() reads the time itself, and a busy effect reads it often.
const HostClock* const g_real_clock = RealClock();

int64_t WindowNow() { return g_real_clock->now() + g_time_offset; }

// Moves machine time on to kRetraceLeadNs before the next retrace start.
void StartBeforeRetrace() {
  int64_t now = WindowNow();
  int64_t k = RetraceIndexAt(now) + 1;
  while (RetraceStartNs(k) - kRetraceLeadNs < now) ++k;
  g_time_offset += RetraceStartNs(k) - kRetraceLeadNs - now;
}

// An input wait runs to the deadline itself: a wake-up a tick on a held slide, not one at the
// wait's end and another to sleep off the last half millisecond.
void SleepUntil(int64_t deadline, bool (*wait_input)(int64_t max_ns)) {
  int64_t remaining = deadline - WindowNow();
  if (remaining <= 0) return;
  if (wait_input && remaining >= kInputWaitMinNs)
    wait_input(remaining);
  else
    g_real_clock->sleep_until(deadline - g_time_offset, nullptr);
}

// The real clock, with an effect's pauses slept only where the window could show the difference:
// a wake-up a retrace instead of one a millisecond.
const HostClock* WindowClock() {
  static HostClock clock = [] {
    HostClock c = *RealClock();
    c.now = WindowNow;
    c.sleep_until = SleepUntil;
    c.carry_to_events = true;
    return c;
  }();
  return &clock;
}

// A program that returns from main instead of ending through Halt still closes the window first.
void EndAtExit() { ProgramEnd(0); }

// The window is drawn only when the picture changed, so a held slide wakes the host only at
// ticks and keys.
const HostPresenter kPresenter{ModeSet, Present, PumpInput, WaitInput, IcaWritten, ProgramEnd, true};

}  // namespace

void HostCatchSignals() {
  // The first thing the player does: a closed descriptor 1 would otherwise be the show file's.
  base::OpenClosedStandardDescriptors();
  InstallSignal(SIGINT, OnInterrupt);
  InstallSignal(SIGTERM, OnTerminate);
  // A closed terminal ends the show as SIGTERM does, unless the player was started to outlive
  // it (nohup leaves SIGHUP ignored); SIGQUIT keeps its core dump.
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) != 0 || hangup.sa_handler != SIG_IGN) InstallSignal(SIGHUP, OnTerminate);
}

void HostTakeArguments(int argc, char** argv) {
  WindowTarget target;
  bool help = false;
  char error[160];
  WindowVariables variables{std::getenv("PICTAVO_WINDOW"), std::getenv("XSCREENSAVER_WINDOW")};
  if (!ParseWindowTarget(argc, argv, variables, &target, &help, error, sizeof error)) {
    std::fprintf(stderr, "Pictavo: %s\n", error);
    std::exit(kExitBadArguments);
  }
  if (help) {
    std::fputs(kPlayerUsage, stdout);
    std::exit(0);
  }
  SetWindowTarget(target);
}

void HostPowerOn(const char* show_name) {
  HostCatchSignals();
  // Once, before the screen thread starts at the first window.
  static bool environment_prepared = false;
  if (!environment_prepared) ScreenPrepareEnvironment();
  environment_prepared = true;
  FormatWindowTitle(show_name, g_title, sizeof g_title);
  StartBeforeRetrace();
  MachinePowerOn(WindowClock(), &kPresenter, LocalTimeOfDayTicks());
  // A held slide wakes at every tick: the video memory's pages tell whether it was written.
  FrameWatchStart(FarBytes(MakeFar(kGraphicsSegment, 0)), kVideoSegmentBytes);
  if (g_interrupted) MachineSignalBreak();
  ScreenThreadSetPatience(WaitForScreenThread);
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(EndAtExit) == 0;
  // Readers find the object from power-on; it keeps the last run's bytes until the first write.
  char why[320];
  if (!IcaPublishOpen(why, sizeof why)) std::fprintf(stderr, "Pictavo: the status byte is not published: %s\n", why);
}
