// One power-on puts every piece of the stand-in PC back: a test leaves each piece of platform
// state changed, powers on and finds each as a PC starts. A Reset forgotten in power_on.cpp
// fails here by the name of its piece.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/bios_data.h"
#include "platform/bios_key_buffer.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/random.h"
#include "platform/screen_changes.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace {

constexpr int32_t kStartTicks = 777;
constexpr int64_t kDirtyTimeNs = 10 * kNsPerSecond;
constexpr int64_t kAfterRetraceNs = 200'000;  // a retrace lasts about 64 us
constexpr FarPointer kConventional = {0x5000, 0x0000};

int g_presents = 0;
int g_dac_writes_seen = 0;

const HostPresenter kCounter{nullptr, [](const PresentedFrame&) { ++g_presents; }, nullptr, nullptr, nullptr, nullptr};

std::vector<uint16_t> RandomNumbers() {
  std::vector<uint16_t> numbers;
  for (int i = 0; i < 8; ++i) numbers.push_back(Random(1000));
  return numbers;
}

// Leaves every piece of platform state other than a PC at power-on has it.
void DirtyEverything() {
  // The VGA waits for retrace 6 in a poll of 3DAh and remembers it.
  VirtualClockSet(RetraceStartNs(5) + kAfterRetraceNs);
  ASSERT_EQ(PortIn(kInputStatus1Port) & kRetraceBit, 0);
  BiosSetVideoMode(kBiosMode256Colour);
  SetDacWriteObserver([](const DacWriteEvent&) { ++g_dac_writes_seen; });
  PortOut(kDacWriteIndexPort, 9);
  PortOut(kDacDataPort, 33);  // entry 9 half written
  PortOut(kDacReadIndexPort, 7);
  PortIn(kDacDataPort);  // entry 7 half read
  *FarBytes(kConventional) = 0xAB;
  HeapReset(4096);
  GetMem(1000);
  DosFile file;
  FileOpen(&file, "/no-such-directory-of-pictavo/SHOW.exe");  // status 3 pending
  KeyBufferPush(0x3B00);                                      // F1
  ASSERT_EQ(ReadKey(), 0);                                    // its scan code is still to be read
  KeyBufferPush(0x1E61);
  KeyBufferPush(0x3062);
  for (int i = 0; i < 5; ++i) Random(1000);
  ConsoleTextColor(0x0E);
  MachineScheduleKey(20 * kNsPerSecond, 0x1C0D);
  MachineSignalBreak();
  MachineSync();
  MachineSignalBreak();  // a second one, not yet seen
  MachineSetTickCount(12345);
  // Pause debt far ahead of the clean machine's time, and presents up to this retrace.
  VirtualClockSet(kDirtyTimeNs);
  MachineSpend(1000);
  // The last picture taken is of the black frame a fresh machine shows again.
  std::memset(FarBytes(MakeFar(kGraphicsSegment, 0)), 0, kFrameBytes);
  ScreenChangesTake(FarBytes(MakeFar(kGraphicsSegment, 0)));
}

TEST(PowerOn, PutsEveryPieceOfThePlatformBack) {
  VirtualHostPowerOn(nullptr, kStartTicks);
  std::vector<uint8_t> fresh_dac(DacLevels(), DacLevels() + kDacBytes);
  std::vector<uint16_t> fresh_random = RandomNumbers();

  DirtyEverything();
  g_presents = 0;
  g_dac_writes_seen = 0;
  VirtualHostPowerOn(&kCounter, kStartTicks);

  // What no check below may disturb first: the clock, the scripted input, the last picture
  // (every present takes one), the pause debt (every other wait ends it).
  EXPECT_EQ(VirtualClockNow(), 0) << "virtual clock";
  EXPECT_TRUE(ScreenChangesPending(FarBytes(MakeFar(kGraphicsSegment, 0)))) << "last picture";
  EXPECT_FALSE(MachineHasScheduledInput()) << "scripted input";
  MachineSpend(1000);
  EXPECT_EQ(VirtualClockNow(), 1000) << "pause debt";
  MachineWaitUntil(RetraceStartNs(1) + 1, false);
  EXPECT_EQ(g_presents, 2) << "last presented retrace";
  VirtualClockSet(RetraceStartNs(6) + kAfterRetraceNs);
  EXPECT_EQ(PortIn(kInputStatus1Port) & kRetraceBit, 0) << "the retrace a poll waited for";

  EXPECT_FALSE(MachineBreakPending()) << "break pending";
  MachineSync();
  EXPECT_FALSE(MachineBreakPending()) << "break signal";
  EXPECT_FALSE(KeyBufferWaiting()) << "key buffer";
  EXPECT_EQ(BiosDataWord(kBdaKeyBufferHead), kBdaKeyBufferStart) << "key buffer head";
  EXPECT_EQ(BiosDataWord(kBdaKeyBufferTail), kBdaKeyBufferStart) << "key buffer tail";
  EXPECT_EQ(MachineTickCountAt(0), kStartTicks) << "tick count";
  EXPECT_EQ(*FarBytes(kConventional), 0) << "memory";
  EXPECT_EQ(BiosVideoMode(), kBiosModeText80x25) << "video mode";
  EXPECT_EQ(std::vector<uint8_t>(DacLevels(), DacLevels() + kDacBytes), fresh_dac) << "DAC";
  EXPECT_EQ(HeapFreeBytes(), kHeapDefaultBytes) << "heap";
  EXPECT_EQ(IoResult(), 0) << "I/O status";
  EXPECT_EQ(ConsoleTextAttribute(), 0x07) << "console attribute";
  EXPECT_EQ(RandomNumbers(), fresh_random) << "random seed";

  // The DAC's ports start at entry 0, component 0, and nobody watches them.
  PortOut(kDacDataPort, 5);
  EXPECT_EQ(DacLevels()[0], 5) << "DAC write index";
  EXPECT_EQ(PortIn(kDacDataPort), 5) << "DAC read index";
  EXPECT_EQ(g_dac_writes_seen, 0) << "DAC observer";

  EXPECT_FALSE(KeyPressed()) << "half-read extended key";
}

}  // namespace
