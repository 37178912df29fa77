// The video memory's write watch: a write to watched pages lands and ends the "unchanged" state,
// a file read into them does not fail on them, and a fault anywhere else still ends the program
// as it would without the watch.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/frame_write_watch.h"
#include "platform/pc_memory.h"
#include "platform/virtual_host.h"
#include "tests/support/temp_dir.h"

namespace {

uint8_t* VideoMemory() { return FarBytes(MakeFar(kGraphicsSegment, 0)); }

class FrameWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualHostPowerOn(nullptr, 0);
    ASSERT_TRUE(FrameWatchStart(VideoMemory(), kVideoSegmentBytes));
  }
  void TearDown() override { FrameWatchStop(); }
};

TEST_F(FrameWatch, AWriteAnywhereInTheVideoMemoryLandsAndIsSeen) {
  for (uint32_t at : {0u, 12345u, 63999u, kVideoSegmentBytes - 1}) {
    SCOPED_TRACE(at);
    FrameWatchArm();
    ASSERT_TRUE(FrameWatchUnchanged());
    VideoMemory()[at] = 0x5A;
    EXPECT_EQ(VideoMemory()[at], 0x5A);
    EXPECT_FALSE(FrameWatchUnchanged());
  }
  // Reads alone keep it unchanged.
  FrameWatchArm();
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < kVideoSegmentBytes; i += 97) sum = uint8_t(sum + VideoMemory()[i]);
  EXPECT_TRUE(FrameWatchUnchanged());
}

TEST_F(FrameWatch, AFileReadIntoTheVideoMemoryLands) {
  test_support::TempDir tmp("watch");
  std::string name = tmp.path + "/picture.bin";
  FILE* f = std::fopen(name.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("PICTURE", f);
  std::fclose(f);
  FrameWatchArm();
  DosFile file;
  FileOpen(&file, name.c_str());
  FileBlockRead(&file, VideoMemory() + 100, 7);
  FileClose(&file);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(VideoMemory() + 100), 7), "PICTURE");
  EXPECT_FALSE(FrameWatchUnchanged());
}

TEST_F(FrameWatch, AFaultElsewhereStillEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FrameWatchArm();
  EXPECT_DEATH(
      {
        volatile uint8_t* nowhere = nullptr;
        *nowhere = 1;
      },
      "");
  // Text memory lies outside the watched pages and stays writable.
  FarBytes(MakeFar(kTextSegment, 0))[0] = 'A';
  EXPECT_TRUE(FrameWatchUnchanged());
}

}  // namespace
