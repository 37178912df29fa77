// The browser host behind the stand-in PC: machine time from performance.now(), waits that hand
// control back to the page (Asyncify unwinds the player's stack at each sleep and rewinds it when
// the page's timer or a key resolves the promise), frames converted to RGBA and handed to the
// page's canvas, keys from keydown through the browser key table, and the status area passed to
// the page as an event. The page's side of each call is Module.pictavo, set up by the element's
// run (show_run.js); machine time is the page's, which stands still while the element is paused.
#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "platform/bios_data.h"
#include "platform/bios_key_buffer.h"
#include "platform/host_power_on.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/power_on.h"
#include "platform/real_clock.h"
#include "platform/vga.h"
#include "platform/web/key_table.h"

// The run-time's error report names the failing call by its offset from the program's start; in
// WebAssembly that is the call's offset in the .wasm file, which return_address.js gives counted
// from this byte, so the report reads as the place in the player's file.
extern "C" char __executable_start;
char __executable_start = 0;

namespace {

// Browser timers nested in timers fire no sooner than 4 ms: pause debt is carried up to a bit more.
constexpr int64_t kMinSleepNs = 5'000'000;

// clang-format off
EM_JS(double, PageNow, (), { return Module.pictavo.now(); });
// The time of day the PC starts at in hundredths of a second since midnight, or -1 for the
// local time.
EM_JS(double, PageStartCentiseconds, (), { return Module.pictavo.startCentiseconds(); });
EM_JS(void, PageSetCodeOrigin, (uintptr_t origin), { Module.pictavoCodeOrigin = origin; });
EM_ASYNC_JS(void, PageSleep, (double ms, int wake_on_key), { await Module.pictavo.sleep(ms, wake_on_key != 0); });
// A queued key as the browser's KeyboardEvent named it: its code and the modifiers held.
EM_JS(int, PageTakeKey, (char* code, int code_size, bool* shift, bool* ctrl, bool* alt, bool* caps, bool* num), {
  var key = Module.pictavo.takeKey();
  if (!key) return 0;
  stringToUTF8(key.code, code, code_size);
  HEAPU8[shift] = key.shiftKey ? 1 : 0;
  HEAPU8[ctrl] = key.ctrlKey ? 1 : 0;
  HEAPU8[alt] = key.altKey ? 1 : 0;
  HEAPU8[caps] = key.capsLock ? 1 : 0;
  HEAPU8[num] = key.numLock ? 1 : 0;
  return 1;
});
// The page shows the picture in the 256-colour mode and the text screen in any other.
EM_JS(void, PageModeSet, (int graphics), { Module.pictavo.modeSet(graphics != 0); });
EM_JS(void, PagePresent, (const uint8_t* rgba, int bytes), { Module.pictavo.present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, PageStatus, (const uint8_t* area, int bytes), {
  Module.pictavo.status(Array.from(HEAPU8.subarray(area, area + bytes)));
});
// The page learns the exit code, and the player's stack stays unwound for good: ending it through
// exit() would throw out of the promise that resumed it.
EM_ASYNC_JS(void, PageEnd, (int exit_code), {
  Module.pictavo.end(exit_code);
  await new Promise(function() {});
});
// clang-format on

double g_origin_ms = 0;

// --- the clock ---

int64_t Now() { return int64_t((PageNow() - g_origin_ms) * 1e6); }

void SleepNs(int64_t ns, bool wake_on_key) { PageSleep(double(ns) / 1e6, wake_on_key ? 1 : 0); }

void SleepUntil(int64_t deadline, bool (*wait_input)(int64_t max_ns)) {
  int64_t remaining = deadline - Now();
  if (remaining <= 0) return;
  if (wait_input)
    wait_input(remaining);
  else
    SleepNs(remaining, false);
}

const HostClock kWebClock{Now, SleepUntil, kMinSleepNs};

// --- keys ---

// Takes every key the page has queued; true when any reached the machine.
bool TakeKeys() {
  bool any = false;
  char code[32];
  for (BrowserKeyModifiers held{};
       PageTakeKey(code, sizeof code, &held.shift, &held.ctrl, &held.alt, &held.caps_lock, &held.num_lock);) {
    if (held.ctrl && std::strcmp(code, "Pause") == 0) {
      MachineSignalBreak();
      any = true;
      continue;
    }
    uint16_t word = BiosKeyWordForCode(code, held);
    if (word != 0) any = KeyBufferPush(word) || any;
  }
  return any;
}

// --- the presenter ---

uint8_t g_rgba[kFrameBytes * 4];

void ModeSet(uint8_t bios_mode) { PageModeSet(bios_mode == kBiosMode256Colour ? 1 : 0); }

// The machine calls this only at retraces where the frame or the DAC changed (changes_only).
void Present(const PresentedFrame& frame) {
  if (frame.bios_mode != kBiosMode256Colour) return;
  uint8_t rgb[kDacBytes];
  DacColours(frame.dac, rgb);
  uint8_t colours[kDacEntries][4];
  for (int i = 0; i < kDacEntries; ++i) {
    std::memcpy(colours[i], rgb + i * 3, 3);
    colours[i][3] = 255;
  }
  for (int i = 0; i < kFrameBytes; ++i) std::memcpy(g_rgba + i * 4, colours[frame.frame[i]], 4);
  PagePresent(g_rgba, sizeof g_rgba);
}

void PumpInput() { TakeKeys(); }

bool WaitInput(int64_t max_ns) {
  if (TakeKeys()) return true;
  SleepNs(max_ns, true);
  return TakeKeys();
}

void IcaWritten(const uint8_t* area) { PageStatus(area, kBdaInterApplicationSize); }

void ProgramEnd(int exit_code) { PageEnd(exit_code); }

const HostPresenter kPresenter{ModeSet, Present, PumpInput, WaitInput, IcaWritten, ProgramEnd, true};

// The first tick at or after the page's time of day, so that the clock the player reads shows it.
int32_t StartTicks() {
  double centis = PageStartCentiseconds();
  if (!(centis >= 0)) return LocalTimeOfDayTicks();
  return TicksAtTimeOfDay(int64_t(centis));
}

}  // namespace

// A page has no signals: the keys and the page's own end stop a show.
void HostCatchSignals() {}

// A page has no command line.
void HostTakeArguments(int, char**) {}

// The page has already put the show file into the current directory and the show's name into
// its title.
void HostPowerOn(const char*) {
  PageSetCodeOrigin(uintptr_t(&__executable_start));
  g_origin_ms = PageNow();
  MachinePowerOn(&kWebClock, &kPresenter, StartTicks());
}
