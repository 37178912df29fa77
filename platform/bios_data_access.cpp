// The timer interrupt's work, done when the program looks: the tick bytes are brought up to
// date from machine time just before each read.
#include "platform/bios_data_access.h"

#include "platform/machine.h"

namespace {
constexpr int64_t kBusReadNs = 1000;
}  // namespace

uint8_t BiosDataRead(uint16_t offset) {
  // One clock reading serves the sync, the tick bytes and the bus time: each byte is still read
  // at its own moment, so the bytes of a count read one by one can straddle a tick.
  int64_t now = MachineSyncNow();
  if (offset >= kBdaTickCount && offset < kBdaTickCount + 4) {
    uint32_t ticks = uint32_t(MachineTickCountAt(MachineProgramTimeAt(now)));
    for (uint16_t i = 0; i < 4; ++i) *BiosDataByte(uint16_t(kBdaTickCount + i)) = uint8_t(ticks >> (8 * i));
  }
  uint8_t v = *BiosDataByte(offset);
  MachineSpendFrom(now, kBusReadNs);
  return v;
}

void BiosDataWrite(uint16_t offset, uint8_t value) {
  *BiosDataByte(offset) = value;
  if (offset >= kBdaInterApplicationArea && offset < kBdaInterApplicationArea + kBdaInterApplicationSize) {
    const HostPresenter* p = MachinePresenter();
    if (p && p->ica_written) p->ica_written(BiosDataByte(kBdaInterApplicationArea));
  }
}
