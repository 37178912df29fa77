// The stand-in VGA: DAC registers, the retrace bit and its waiting, the mode call.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace {

TEST(Dac, SixBitLevelsBecomeEightBitByRounding) {
  for (int c = 0; c < 64; ++c) EXPECT_EQ(DacLevelTo8Bit(uint8_t(c)), int(std::lround(c * 255.0 / 63.0))) << c;
  EXPECT_EQ(DacLevelTo8Bit(63), 255);
}

TEST(Dac, IndexMovesOnAfterEveryThirdComponentForReadsAndWrites) {
  VirtualHostPowerOn(nullptr, 0);
  PortOut(kDacWriteIndexPort, 254);
  for (int i = 0; i < 9; ++i) PortOut(kDacDataPort, uint8_t(10 + i));
  // Entries 254, 255, then the index wraps to 0.
  const uint8_t* dac = DacLevels();
  EXPECT_EQ(dac[254 * 3], 10);
  EXPECT_EQ(dac[255 * 3 + 2], 15);
  EXPECT_EQ(dac[0], 16);
  EXPECT_EQ(dac[2], 18);
  PortOut(kDacWriteIndexPort, 7);
  PortOut(kDacDataPort, 0xFF);  // only six bits are kept
  EXPECT_EQ(dac[21], 63);
  PortOut(kDacReadIndexPort, 255);
  EXPECT_EQ(PortIn(kDacDataPort), 13);
  EXPECT_EQ(PortIn(kDacDataPort), 14);
  EXPECT_EQ(PortIn(kDacDataPort), 15);
  EXPECT_EQ(PortIn(kDacDataPort), 16);
}

TEST(InputStatus, APollOutsideARetraceWaitsForTheNextOne) {
  VirtualHostPowerOn(nullptr, 0);
  EXPECT_EQ(PortIn(kInputStatus1Port) & kRetraceBit, 0);
  EXPECT_EQ(MachineNow(), RetraceStartNs(0));
  // Inside the retrace each poll finds the bit set until it runs out.
  int set = 0;
  while (PortIn(kInputStatus1Port) & kRetraceBit) ++set;
  EXPECT_GE(set, 60);
  EXPECT_LE(set, 65);
  EXPECT_EQ(MachineNow(), RetraceStartNs(1));
}

TEST(BiosVideo, ModeCallClearsMemoryAndTellsThePresenter) {
  static uint8_t last_mode = 0;
  static const HostPresenter presenter{[](uint8_t m) { last_mode = m; }, nullptr, nullptr, nullptr, nullptr, nullptr};
  VirtualHostPowerOn(&presenter, 0);
  uint8_t* frame = FarBytes(MakeFar(kGraphicsSegment, 0));
  frame[100] = 5;
  BiosSetVideoMode(0x13);
  EXPECT_EQ(last_mode, 0x13);
  EXPECT_EQ(BiosVideoMode(), 0x13);
  EXPECT_EQ(frame[100], 0);
  frame[100] = 5;
  BiosSetVideoMode(0x93);  // bit 7 keeps video memory
  EXPECT_EQ(frame[100], 5);
  BiosSetVideoMode(0x42);  // no such mode: nothing happens
  EXPECT_EQ(BiosVideoMode(), 0x13);
  uint8_t* text = FarBytes(MakeFar(kTextSegment, 0));
  text[160] = 'A';
  text[161] = 0x1E;
  BiosSetVideoMode(0x03);
  EXPECT_EQ(BiosVideoMode(), 0x03);
  EXPECT_EQ(last_mode, 0x03);
  EXPECT_EQ(text[160], ' ') << "the text screen is blank";
  EXPECT_EQ(text[161], 0x07);
}

}  // namespace
