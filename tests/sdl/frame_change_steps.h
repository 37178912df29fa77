// The kinds of change a window is checked after, each building on the one before: a whole
// picture, two columns, rows over several retraces, rows and a column at once, scattered bytes,
// one DAC entry, another window size, one byte. check(what) runs after each.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/sdl/screen_thread.h"
#include "platform/vga.h"

namespace window_test {

// Lets the machine run (presenting, taking input) for n retraces.
inline void RunRetraces(int n) {
  int64_t k = RetraceIndexAt(MachineNow());
  MachineWaitUntil(RetraceStartNs(k + n), false);
}

inline void MakeEachKindOfChange(int resized_width, int resized_height,
                                 const std::function<void(const char* what)>& check) {
  uint8_t* frame = FarBytes(MakeFar(kGraphicsSegment, 0));
  for (int i = 0; i < 64000; ++i) frame[i] = uint8_t(i % 320 + i / 320 * 3);
  PortOut(kDacWriteIndexPort, 0);
  for (int i = 0; i < 768; ++i) PortOut(kDacDataPort, uint8_t(i * 5 % 64));
  check("a whole picture");
  for (int y = 0; y < 200; ++y) frame[y * 320 + 100] = 7, frame[y * 320 + 101] = 8;
  check("two columns");
  // Several retraces' changes may come together to the screen thread: they all arrive.
  for (int row : {0, 66, 199}) {
    for (int x = 0; x < 320; ++x) frame[row * 320 + x] = uint8_t(x);
    RunRetraces(1);
  }
  check("rows over several retraces");
  // Bands apart from each other, changed at once: each is drawn.
  for (int row : {3, 120, 180}) std::memset(frame + row * 320, 9, 320);
  for (int y = 0; y < 200; ++y) frame[y * 320 + 250] = 10;
  check("rows and a column at once");
  for (int i = 4; i < 64000; i += 13) frame[i] ^= 0x40;
  check("every 13th byte");
  PortOut(kDacWriteIndexPort, 7);
  PortOut(kDacDataPort, 63);
  check("a DAC entry");
  ScreenThreadSetWindowSize(resized_width, resized_height);
  check("a window of another shape");
  frame[32100] ^= 0xFF;
  check("one byte in it");
}

}  // namespace window_test
