// DAC registers and mode setting. A poll of 3DAh outside a retrace waits for the next one, so
// a program that polls the retrace bit never burns time it would not have spent on the PC.
#include "platform/vga.h"

#include <cstring>

#include "platform/bios_data.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/screen_changes.h"

namespace {

constexpr int64_t kPortPollNs = 1000;  // one ISA I/O read while the retrace bit stays set

struct Dac {
  uint8_t levels[kDacBytes];
  uint8_t write_index;
  uint8_t write_component;
  uint8_t read_index;
  uint8_t read_component;
};

Dac g_dac;
void (*g_dac_observer)(const DacWriteEvent&) = nullptr;
// The retrace that a poll of 3DAh last waited for. A real host wakes late and presents at the
// retrace start, so the 64 us retrace may be over before the next poll: that poll still sees it.
int64_t g_awaited_retrace = -1;

// Our default colours after a mode set: the 16 CGA colours, a grey ramp, then black.
void LoadDefaultDac() {
  static const uint8_t cga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                                     {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::memset(g_dac.levels, 0, sizeof g_dac.levels);
  std::memcpy(g_dac.levels, cga, sizeof cga);
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) g_dac.levels[(16 + i) * 3 + c] = uint8_t(i * 63 / 15);
}

void BlankTextMemory() {
  uint8_t* text = FarBytes(MakeFar(kTextSegment, 0));
  for (int i = 0; i < 0x8000; i += 2) {
    text[i] = ' ';
    text[i + 1] = 0x07;
  }
}

bool TakeChanges(const uint8_t* frame, const ScreenChanges** changes) {
  *changes = &ScreenChangesTake(frame);
  return (*changes)->any;
}

}  // namespace

uint8_t PortIn(uint16_t port) {
  // The poll is seen at the moment it synced: one clock reading a poll.
  int64_t now = MachineSyncNow();
  switch (port) {
    case kDacDataPort: {
      uint8_t v = g_dac.levels[g_dac.read_index * 3 + g_dac.read_component];
      if (++g_dac.read_component == 3) {
        g_dac.read_component = 0;
        ++g_dac.read_index;
      }
      return v;
    }
    case kInputStatus1Port: {
      bool awaited = g_awaited_retrace >= 0 && RetraceIndexAt(now) == g_awaited_retrace;
      g_awaited_retrace = -1;
      if (InRetraceAt(now) || awaited) {
        MachineSpendFrom(now, kPortPollNs);
        return kRetraceBit | 0x01;
      }
      int64_t start = NextRetraceStartAfter(now);
      MachineWaitUntil(start, false);
      g_awaited_retrace = RetraceIndexAt(start);
      return 0x00;
    }
    default: return 0xFF;
  }
}

void PortOut(uint16_t port, uint8_t value) {
  MachineSync();
  switch (port) {
    case kDacWriteIndexPort:
      g_dac.write_index = value;
      g_dac.write_component = 0;
      break;
    case kDacReadIndexPort:
      g_dac.read_index = value;
      g_dac.read_component = 0;
      break;
    case kDacDataPort: {
      uint8_t level = value & 0x3F;
      uint8_t& held = g_dac.levels[g_dac.write_index * 3 + g_dac.write_component];
      if (held != level) ScreenChangesMarkAll();
      held = level;
      if (g_dac_observer) g_dac_observer(DacWriteEvent{MachineNow(), g_dac.write_index, g_dac.write_component, level});
      if (++g_dac.write_component == 3) {
        g_dac.write_component = 0;
        ++g_dac.write_index;
      }
      break;
    }
    default: break;
  }
}

void BiosSetVideoMode(uint8_t mode) {
  MachineSync();
  bool keep_memory = (mode & 0x80) != 0;
  uint8_t m = mode & 0x7F;
  bool graphics;
  switch (m) {
    case 0x03: graphics = false; break;
    case 0x04:
    case 0x0D:
    case 0x10:
    case 0x12:
    case 0x13: graphics = true; break;
    default: return;
  }
  if (!keep_memory) {
    if (graphics) {
      std::memset(FarBytes(MakeFar(kGraphicsSegment, 0)), 0, 0x10000);
    } else {
      BlankTextMemory();
    }
  }
  *BiosDataByte(kBdaVideoMode) = m;
  LoadDefaultDac();
  ScreenChangesMarkAll();
  g_dac.write_component = g_dac.read_component = 0;
  const HostPresenter* p = MachinePresenter();
  if (p && p->mode_set) p->mode_set(m);
}

uint8_t BiosVideoMode() { return *BiosDataByte(kBdaVideoMode); }

const uint8_t* DacLevels() { return g_dac.levels; }

uint8_t DacLevelTo8Bit(uint8_t level) { return uint8_t((unsigned(level & 0x3F) * 255 + 31) / 63); }

void DacColours(const uint8_t* levels, uint8_t rgb[kDacBytes]) {
  for (int i = 0; i < kDacBytes; ++i) rgb[i] = DacLevelTo8Bit(levels[i]);
}

void SetDacWriteObserver(void (*observer)(const DacWriteEvent& event)) { g_dac_observer = observer; }

void VgaReset() {
  g_dac = Dac{};
  g_dac_observer = nullptr;
  g_awaited_retrace = -1;
  LoadDefaultDac();
  *BiosDataByte(kBdaVideoMode) = kBiosModeText80x25;
  BlankTextMemory();
  MachineRegisterDisplay(BiosDataByte(kBdaVideoMode), FarBytes(MakeFar(kGraphicsSegment, 0)), g_dac.levels);
  MachineRegisterChanges(TakeChanges, ScreenChangesPending);
}
