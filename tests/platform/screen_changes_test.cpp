// Change tracking of the screen: every way a program changes the picture (a byte written through
// a pointer, a block copy or fill, a mode set, a DAC write) reaches the next present as rows and
// columns that cover each changed pixel, nothing else does; and over a presenter of changes
// only, a program polling the keyboard wakes the host at ticks, not at every retrace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/frame_write_watch.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/machine_time.h"
#include "platform/pc_memory.h"
#include "platform/screen_changes.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"

namespace {

struct Seen {
  int64_t retrace;
  ScreenChanges changes;
  std::vector<uint8_t> frame;
};
std::vector<Seen> g_seen;

void Record(const PresentedFrame& f) {
  g_seen.push_back(Seen{f.retrace, *f.changes, std::vector<uint8_t>(f.frame, f.frame + kFrameBytes)});
}

const HostPresenter kEveryRetrace{nullptr, Record, nullptr, nullptr, nullptr, nullptr};
const HostPresenter kChangesOnly{nullptr, Record, nullptr, nullptr, nullptr, nullptr, true};

uint8_t* Frame() { return FarBytes(MakeFar(kGraphicsSegment, 0)); }

void NextRetrace() { MachineWaitUntil(NextRetraceStartAfter(MachineNow()), false); }

// Mode 13h with a picture in every byte, presented once.
void PowerOnWithPicture(const HostPresenter* presenter) {
  g_seen.clear();
  VirtualHostPowerOn(presenter, 0);
  BiosSetVideoMode(kBiosMode256Colour);
  for (int i = 0; i < kFrameBytes; ++i) Frame()[i] = uint8_t(i * 7 + i / 320);
  NextRetrace();
  g_seen.clear();
}

int Marked(const ScreenChanges& c) {
  int n = 0;
  for (bool r : c.rows) n += r;
  for (bool col : c.columns) n += col;
  return n;
}

// Every pixel that differs between before and after lies in a marked row or column.
void ExpectCovered(const ScreenChanges& c, const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                   const char* what) {
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x) {
      int i = y * kFrameWidth + x;
      if (before[size_t(i)] != after[size_t(i)] && !c.all && !c.rows[y] && !c.columns[x]) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " changed but is not marked";
        return;
      }
    }
}

struct WriteCase {
  const char* what;
  std::function<void()> write;
  bool changes;    // the next present reports a change
  bool all;        // of every pixel
  int max_marked;  // rows and columns marked at most (when not all)
};

TEST(ScreenChanges, EveryWritePathReachesTheNextPresentAndNothingElseDoes) {
  FarPointer block = GetMem(64000);
  const WriteCase cases[] = {
      {"a byte through a pointer", [] { Frame()[320 * 50 + 17] ^= 0xFF; }, true, false, 1},
      {"a row through a pointer",
       [] {
         for (int x = 0; x < 320; ++x) Frame()[320 * 9 + x] ^= 1;
       },
       true, false, 1},
      {"a column through a pointer",
       [] {
         for (int y = 0; y < 200; ++y) Frame()[320 * y + 300] ^= 1;
       },
       true, false, 1},
      {"a box edge",
       [] {
         for (int x = 3; x < 317; ++x) Frame()[320 * 3 + x] ^= 1, Frame()[320 * 196 + x] ^= 1;
         for (int y = 3; y < 197; ++y) Frame()[320 * y + 3] ^= 1, Frame()[320 * y + 316] ^= 1;
       },
       true, false, 4},
      {"a block copy",
       [block] {
         std::memset(FarBytes(block), 0x55, 64000);
         CopyBytes(FarBytes(block), Frame() + 320 * 120, 960);
       },
       true, false, 3},
      {"a block fill", [] { FillBytes(Frame() + 320 * 199, 320, 0xEE); }, true, false, 1},
      {"scattered bytes",
       [] {
         for (int i = 5; i < 64000; i += 13) Frame()[i] ^= 0x80;
       },
       true, false, 200},
      {"a mode set", [] { BiosSetVideoMode(kBiosMode256Colour); }, true, true, 0},
      {"a DAC entry",
       [] {
         PortOut(kDacWriteIndexPort, 200);
         PortOut(kDacDataPort, uint8_t(DacLevels()[600] ^ 1));
       },
       true, true, 0},
      {"a DAC entry written as it was",
       [] {
         PortOut(kDacWriteIndexPort, 200);
         PortOut(kDacDataPort, DacLevels()[600]);
       },
       false, false, 0},
      {"a byte written as it was", [] { Frame()[1000] = Frame()[1000]; }, false, false, 0},
      {"a byte past the frame", [] { Frame()[64000] ^= 0xFF; }, false, false, 0},
  };
  for (const HostPresenter* presenter : {&kEveryRetrace, &kChangesOnly}) {
    for (const WriteCase& c : cases) {
      PowerOnWithPicture(presenter);
      std::vector<uint8_t> before(Frame(), Frame() + kFrameBytes);
      c.write();
      NextRetrace();
      bool only = presenter->changes_only;
      ASSERT_EQ(g_seen.size(), only && !c.changes ? 0u : 1u) << c.what;
      if (g_seen.empty()) continue;
      const ScreenChanges& seen = g_seen[0].changes;
      EXPECT_EQ(seen.any, c.changes) << c.what;
      EXPECT_EQ(seen.all, c.all) << c.what;
      if (!c.all) {
        EXPECT_LE(Marked(seen), c.max_marked) << c.what;
      }
      ExpectCovered(seen, before, g_seen[0].frame, c.what);
      // Drawn once, a change is not reported again.
      NextRetrace();
      if (only) {
        EXPECT_EQ(g_seen.size(), 1u) << c.what;
      } else {
        EXPECT_FALSE(g_seen.back().changes.any) << c.what;
      }
    }
  }
}

TEST(ScreenChanges, AStepOfRowsAndColumnsIsReportedAsThoseRowsAndColumns) {
  PowerOnWithPicture(&kChangesOnly);
  std::vector<uint8_t> before(Frame(), Frame() + kFrameBytes);
  for (int row : {17, 80, 144}) std::memset(Frame() + 320 * row, 0xAB, 320);
  for (int column : {5, 160, 311})
    for (int y = 0; y < 200; ++y) Frame()[320 * y + column] = 0xCD;
  NextRetrace();
  ASSERT_EQ(g_seen.size(), 1u);
  const ScreenChanges& c = g_seen[0].changes;
  EXPECT_EQ(Marked(c), 6);
  for (int row : {17, 80, 144}) EXPECT_TRUE(c.rows[row]) << row;
  for (int column : {5, 160, 311}) EXPECT_TRUE(c.columns[column]) << column;
}

// Rows are compared in chunks of 16 or 32 bytes: a change on either side of a chunk's edge, or at
// a row's ends, is found in its own column, and a row is drawn whole only past 16 changed bytes.
TEST(ScreenChanges, ChangesAtChunkEdgesAndAtTheSparseRowLimitAreFound) {
  struct Case {
    const char* what;
    std::vector<int> columns;  // changed down the whole picture
    bool rows_marked;          // each row is drawn whole instead
  };
  std::vector<int> every_other_16, every_other_17;
  for (int k = 0; k < 17; ++k) (k < 16 ? every_other_16 : every_other_17).push_back(1 + 2 * k);
  every_other_17.insert(every_other_17.begin(), every_other_16.begin(), every_other_16.end());
  const Case cases[] = {
      {"the first and the last column", {0, 319}, false},
      {"both sides of each 16-byte edge", {15, 16, 47, 48, 207, 208}, false},
      {"both sides of each 32-byte edge", {31, 32, 63, 64, 287, 288}, false},
      {"16 changed bytes a row", every_other_16, false},
      {"17 changed bytes a row", every_other_17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PowerOnWithPicture(&kChangesOnly);
    std::vector<uint8_t> before(Frame(), Frame() + kFrameBytes);
    for (int column : c.columns)
      for (int y = 0; y < kFrameHeight; ++y) Frame()[kFrameWidth * y + column] ^= 0x40;
    NextRetrace();
    ASSERT_EQ(g_seen.size(), 1u);
    const ScreenChanges& seen = g_seen[0].changes;
    ExpectCovered(seen, before, g_seen[0].frame, c.what);
    EXPECT_EQ(Marked(seen), c.rows_marked ? kFrameHeight : int(c.columns.size()));
    if (!c.rows_marked) {
      for (int column : c.columns) EXPECT_TRUE(seen.columns[column]) << column;
    }
  }
}

TEST(ScreenChanges, ChangesOfSeveralPresentsMergeIntoOne) {
  ScreenChanges a{}, b{};
  b.any = true;
  b.rows[3] = true;
  b.columns[7] = true;
  ScreenChangesMerge(&a, b);
  ScreenChanges c{};
  c.any = c.all = true;
  ScreenChangesMerge(&a, c);
  EXPECT_TRUE(a.any && a.all && a.rows[3] && a.columns[7]);
  ScreenChanges none{};
  ScreenChanges d{};
  ScreenChangesMerge(&d, none);
  EXPECT_FALSE(d.any);
}

// A copy brought up to date by its changes equals the frame where they say so, and keeps its own
// bytes everywhere else.
TEST(ScreenChanges, ACopyIsBroughtUpToDateByTheChangedRowsAndColumnsOnly) {
  struct Case {
    const char* what;
    bool all, row, column, null;
  };
  const Case cases[] = {
      {"a row", false, true, false, false}, {"a column", false, false, true, false},
      {"both", false, true, true, false},   {"nothing", false, false, false, false},
      {"all", true, false, false, false},   {"no changes given", false, false, false, true},
  };
  std::vector<uint8_t> frame(kFrameBytes), copy(kFrameBytes);
  for (int i = 0; i < kFrameBytes; ++i) frame[size_t(i)] = uint8_t(1 + i % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(copy.begin(), copy.end(), 0);
    ScreenChanges changes{};
    changes.any = c.all || c.row || c.column;
    changes.all = c.all;
    changes.rows[7] = c.row;
    changes.columns[300] = c.column;
    CopyChangedPixels(c.null ? nullptr : &changes, frame.data(), copy.data());
    for (int i = 0; i < kFrameBytes; ++i) {
      int y = i / kFrameWidth, x = i % kFrameWidth;
      bool changed = c.all || c.null || (c.row && y == 7) || (c.column && x == 300);
      ASSERT_EQ(copy[size_t(i)], changed ? frame[size_t(i)] : 0) << "x " << x << " y " << y;
    }
  }
}

// A clock that counts how often the machine sleeps.
int64_t g_now = 0;
int g_sleeps = 0;
int64_t g_longest_sleep = 0;
int64_t CountedNow() { return g_now; }
void CountedSleep(int64_t deadline, bool (*)(int64_t)) {
  ++g_sleeps;
  g_longest_sleep = std::max(g_longest_sleep, deadline - g_now);
  if (deadline > g_now) g_now = deadline;
}
const HostClock kCountedClock{CountedNow, CountedSleep, 1'000'000};

// With the window host's watch on the video memory's pages too: a held picture is not compared
// at every tick, and a write still reaches the next retrace.
TEST(ScreenChanges, AHeldPictureWakesAtTicksButARetracePollSeesEveryRetrace) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "video memory watched" : "not watched");
    g_now = 0;
    g_seen.clear();
    MachinePowerOn(&kCountedClock, &kChangesOnly, 0);
    BiosSetVideoMode(kBiosMode256Colour);
    if (watched) {
      ASSERT_TRUE(FrameWatchStart(Frame(), kVideoSegmentBytes));
    }
    const int64_t second = kNsPerSecond;
    // The key test loop of a held slide, after a first picture.
    g_sleeps = 0;
    while (MachineNow() < second) KeyPressed();
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_LE(g_sleeps, 20) << "woke " << g_sleeps << " times in a second with nothing to show";
    if (watched) {
      EXPECT_TRUE(FrameWatchUnchanged()) << "a held picture is compared at every tick";
    }
    // A change made while polling is shown at the next retrace.
    Frame()[12345] ^= 1;
    KeyPressed();
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].retrace, RetraceIndexAt(MachineNow()));
    EXPECT_LT(MachineNow() - RetraceStartNs(g_seen[1].retrace), 1'000'000);
    // Polling the retrace bit still meets each of the 70 retraces of a second.
    int64_t first = RetraceIndexAt(MachineNow());
    for (int frame = 0; frame < 70; ++frame) {
      while (PortIn(kInputStatus1Port) & kRetraceBit) {
      }
      while (!(PortIn(kInputStatus1Port) & kRetraceBit)) {
      }
    }
    EXPECT_EQ(RetraceIndexAt(MachineNow()), first + 70);
    // A key read waits a tick at a time, never for ever in one sleep.
    g_sleeps = 0;
    g_longest_sleep = 0;
    MachineScheduleKey(MachineNow() + second, 0x1E61);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_LE(g_sleeps, 20);
    EXPECT_LE(g_longest_sleep, TickTimeNs(1) + 1);
    FrameWatchStop();
  }
}

}  // namespace
