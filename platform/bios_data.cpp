// The timer interrupt's work, done when the program looks: the tick bytes are brought up to
// date from machine time just before each read.
#include "platform/bios_data.h"

#include "platform/machine.h"
#include "platform/pc_memory.h"

namespace {
constexpr int64_t kBusReadNs = 1000;

uint8_t* Bda() { return FarBytes(MakeFar(kBiosDataSegment, 0)); }
}  // namespace

uint8_t BiosDataRead(uint16_t offset) {
  MachineSync();
  if (offset >= kBdaTickCount && offset < kBdaTickCount + 4) {
    uint32_t ticks = uint32_t(MachineTickCountAt(MachineNow()));
    for (int i = 0; i < 4; ++i) Bda()[kBdaTickCount + i] = uint8_t(ticks >> (8 * i));
  }
  uint8_t v = Bda()[offset & 0xFF];
  MachineSpend(kBusReadNs);
  return v;
}

void BiosDataWrite(uint16_t offset, uint8_t value) {
  Bda()[offset & 0xFF] = value;
  if (offset >= kBdaIntraApplicationArea && offset < kBdaIntraApplicationArea + kBdaIntraApplicationSize) {
    const HostPresenter* p = MachinePresenter();
    if (p && p->ica_written) p->ica_written(Bda() + kBdaIntraApplicationArea);
  }
}
