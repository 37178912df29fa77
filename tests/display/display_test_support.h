// What the display tests watch the stand-in PC through: every DAC data write, the frame and
// DAC at every retrace start, and a source frame whose colours are never 0.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/pc_memory.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace display_test {

constexpr FarPointer kSource = {0x2000, 0x0000};
constexpr FarPointer kGraphicsFrame = {kGraphicsSegment, 0x0000};

inline uint8_t* Frame() { return FarBytes(kGraphicsFrame); }
inline uint8_t* Source() { return FarBytes(kSource); }

// 251 is prime to 320, so neighbouring rows and columns differ; 0 stays the "not yet copied" mark.
inline uint8_t SourceColour(uint32_t i) { return uint8_t(1 + i % 251); }
inline void FillSource() {
  for (uint32_t i = 0; i < kFrameBytes; ++i) Source()[i] = SourceColour(i);
}

inline std::vector<DacWriteEvent>& DacWrites() {
  static std::vector<DacWriteEvent> writes;
  return writes;
}
inline void RecordDacWrites() {
  DacWrites().clear();
  SetDacWriteObserver([](const DacWriteEvent& e) { DacWrites().push_back(e); });
}

struct Present {
  int64_t retrace;
  int64_t time_ns;
  std::vector<uint8_t> frame;
  std::vector<uint8_t> dac;
};
inline std::vector<Present>& Presents() {
  static std::vector<Present> presents;
  return presents;
}
inline int& ModeSets() {
  static int count = 0;
  return count;
}
inline const HostPresenter* RecordingPresenter() {
  static const HostPresenter presenter{
      [](uint8_t) { ++ModeSets(); },
      [](const PresentedFrame& f) {
        Presents().push_back(Present{f.retrace, f.time_ns, std::vector<uint8_t>(f.frame, f.frame + kFrameBytes),
                                     std::vector<uint8_t>(f.dac, f.dac + kDacBytes)});
      },
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &presenter;
}

// The virtual host with every present and DAC write recorded.
inline void PowerOnWatched() {
  Presents().clear();
  ModeSets() = 0;
  VirtualHostPowerOn(RecordingPresenter(), 0);
  RecordDacWrites();
}

inline void StopWatching() {
  SetDacWriteObserver(nullptr);
  Presents().clear();
  Presents().shrink_to_fit();
  DacWrites().clear();
}

}  // namespace display_test
