// The real host behind the stand-in PC: the monotonic clock, the SDL window as its screen, the
// keyboard and the window's close button as its keyboard, SIGINT as Ctrl-Break, SIGTERM as a
// key, and the inter-application area published in shared memory.
#include "platform/real_host.h"

#include <csignal>
#include <cstdio>
#include <ctime>

#include <SDL.h>

#include "platform/machine.h"
#include "platform/real_clock.h"
#include "platform/run_error.h"
#include "platform/sdl/ica_publish.h"
#include "platform/sdl/key_table.h"
#include "platform/sdl/sdl_screen.h"
#include "platform/sdl/window_layout.h"
#include "platform/vga.h"

namespace {

// The key a stop request from outside becomes: the show ends as after any key.
constexpr uint16_t kStopKey = 0x011B;
constexpr int kExitNoWindow = 1;

char g_title[96] = "Pictavo";
volatile std::sig_atomic_t g_stop_signal = 0;

void OnInterrupt(int) { MachineSignalBreak(); }
void OnTerminate(int) { g_stop_signal = 1; }

void InstallSignal(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

KeyModifiers ModifiersOf(uint16_t mod) {
  return KeyModifiers{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                      (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
}

void HandleKeyDown(const SDL_KeyboardEvent& key) {
  SDL_Scancode sc = key.keysym.scancode;
  uint16_t mod = key.keysym.mod;
  if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT)) {
    if (!key.repeat) ScreenToggleFullscreen();
    return;
  }
  if (sc == SDL_SCANCODE_PAUSE && (mod & KMOD_CTRL)) {
    MachineSignalBreak();
    return;
  }
  uint16_t word = BiosKeyWord(sc, ModifiersOf(mod));
  if (word != 0) MachinePushKey(word);
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_QUIT:
      MachinePushKey(kStopKey);
      break;
    case SDL_WINDOWEVENT:
      ScreenInvalidate();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      ScreenInvalidate();
      break;
    default:
      break;
  }
}

void TakeStopSignal() {
  if (g_stop_signal) {
    g_stop_signal = 0;
    MachinePushKey(kStopKey);
  }
}

void SleepFor(int64_t ns) {
  timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
  nanosleep(&ts, nullptr);
}

// --- the presenter ---

void ModeSet(uint8_t bios_mode) {
  if (bios_mode != kBiosMode256Colour) {
    ScreenClose();
    return;
  }
  char error[256] = "";
  if (!ScreenOpen(g_title, error, sizeof error)) {
    std::printf("Pictavo: cannot open a window: %s\n", error[0] ? error : "unknown reason");
    Halt(kExitNoWindow);
  }
}

void Present(const PresentedFrame& frame) {
  if (frame.bios_mode == kBiosMode256Colour) ScreenShow(frame.frame, frame.dac);
}

void PumpInput() {
  TakeStopSignal();
  if (!ScreenIsOpen()) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) HandleEvent(event);
}

bool WaitInput(int64_t max_ns) {
  TakeStopSignal();
  if (!ScreenIsOpen() || max_ns < 1'000'000) {
    if (max_ns > 0) SleepFor(max_ns);
    return false;
  }
  SDL_Event event;
  if (!SDL_WaitEventTimeout(&event, int(max_ns / 1'000'000))) return false;
  HandleEvent(event);
  return true;
}

void IcaWritten(const uint8_t* area) { IcaPublish(area); }

void ProgramEnd(int) {
  IcaPublishClose();
  ScreenShutdown();
}

const HostPresenter kPresenter{ModeSet, Present, PumpInput, WaitInput, IcaWritten, ProgramEnd};

}  // namespace

void RealHostPowerOn(const char* show_name) {
  FormatWindowTitle(show_name, g_title, sizeof g_title);
  MachinePowerOn(RealClock(), &kPresenter, LocalTimeOfDayTicks());
  InstallSignal(SIGINT, OnInterrupt);
  InstallSignal(SIGTERM, OnTerminate);
  if (IcaPublishOpen()) {
    uint8_t area[kIcaBytes] = {};
    IcaPublish(area);
  }
}
