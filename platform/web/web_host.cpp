// The browser host behind the stand-in PC: machine time from performance.now(), waits that hand
// control back to the page (Asyncify unwinds the player's stack at each sleep and rewinds it when
// the page's timer or a key resolves the promise), frames converted to RGBA and handed to the
// page's canvas, keys from keydown through the browser key table, and the status area passed to
// the page as an event. The page's side of each call is Module.pictavo, set up by page.js.
#include <emscripten.h>

#include <cstdint>
#include <cstring>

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

constexpr int kModifierShift = 1, kModifierCtrl = 2, kModifierAlt = 4, kModifierCaps = 8, kModifierNum = 16;
// Browser timers nested in timers fire no sooner than 4 ms: pause debt is carried up to a bit more.
constexpr int64_t kMinSleepNs = 5'000'000;

// clang-format off
EM_JS(double, PageNow, (), { return performance.now(); });
EM_JS(void, PageSetCodeOrigin, (uintptr_t origin), { Module.pictavoCodeOrigin = origin; });
EM_ASYNC_JS(void, PageSleep, (double ms, int wake_on_key), { await Module.pictavo.sleep(ms, wake_on_key != 0); });
EM_JS(int, PageTakeKey, (char* code, int code_size), {
  var key = Module.pictavo.takeKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, code_size);
  return key.modifiers;
});
EM_JS(void, PageModeSet, (int bios_mode), { Module.pictavo.modeSet(bios_mode); });
EM_JS(void, PagePresent, (const uint8_t* rgba, int bytes), { Module.pictavo.present(HEAPU8.subarray(rgba, rgba + bytes)); });
EM_JS(void, PageStatus, (const uint8_t* area), { Module.pictavo.status(Array.from(HEAPU8.subarray(area, area + 16))); });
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
  for (int modifiers; (modifiers = PageTakeKey(code, sizeof code)) >= 0;) {
    bool ctrl = modifiers & kModifierCtrl;
    if (ctrl && std::strcmp(code, "Pause") == 0) {
      MachineSignalBreak();
      any = true;
      continue;
    }
    BrowserKeyModifiers held{(modifiers & kModifierShift) != 0, ctrl, (modifiers & kModifierAlt) != 0,
                             (modifiers & kModifierCaps) != 0, (modifiers & kModifierNum) != 0};
    uint16_t word = BiosKeyWordForCode(code, held);
    if (word != 0) any = KeyBufferPush(word) || any;
  }
  return any;
}

// --- the presenter ---

uint8_t g_rgba[kFrameBytes * 4];

void ModeSet(uint8_t bios_mode) { PageModeSet(bios_mode); }

// The machine calls this only at retraces where the frame or the DAC changed (changes_only).
void Present(const PresentedFrame& frame) {
  if (frame.bios_mode != kBiosMode256Colour) return;
  uint8_t colours[kDacEntries][4];
  for (int i = 0; i < kDacEntries; ++i) {
    for (int c = 0; c < 3; ++c) colours[i][c] = DacLevelTo8Bit(frame.dac[i * 3 + c]);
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

void IcaWritten(const uint8_t* area) { PageStatus(area); }

void ProgramEnd(int exit_code) { PageEnd(exit_code); }

const HostPresenter kPresenter{ModeSet, Present, PumpInput, WaitInput, IcaWritten, ProgramEnd, true};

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
  MachinePowerOn(&kWebClock, &kPresenter, LocalTimeOfDayTicks());
}
