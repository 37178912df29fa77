// The whole player from start-up to its exit code on the virtual host, in a child process: what
// the console shows at the end, the exit code, and what the machine holds when the program ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios_data_access.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pc_memory.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"
#include "player/configuration.h"
#include "player/main_sequence.h"
#include "tests/presentation/show_fixture.h"
#include "tests/support/player_machine.h"

namespace {

using namespace show_test;

constexpr int64_t kMs = 1'000'000;

bool g_graphics_seen = false;

void NoteMode(uint8_t mode) {
  if (mode == kBiosMode256Colour) g_graphics_seen = true;
}

// The machine's state at the end, after the program's own last word.
void ReportEnd(int exit_code) {
  std::fprintf(stderr, "ended code=%d status=%d pending=%d mode=%02X graphics=%d attribute=%02X\n", exit_code,
               BiosDataRead(kBdaInterApplicationArea), KeyPressed() ? 1 : 0, BiosVideoMode(), g_graphics_seen ? 1 : 0,
               ConsoleTextAttribute());
}

// The text under the cursor at start-up: blinking light red on blue. The notice comes in light
// grey on that blue, without the blink.
constexpr uint8_t kStartAttribute = 0x9C;

const HostPresenter kEndWatcher{NoteMode, nullptr, nullptr, nullptr, nullptr, ReportEnd};

// The closing notice: the product line, three lines indented by 25 blanks, an empty line.
const std::string kNotice = "Pictavo[^\n]*\n {25}[^ \n][^\n]*\n {25}[^ \n][^\n]*\n {25}[^ \n][^\n]*\n\n";

struct RunCase {
  const char* name;
  std::vector<SlideSetup> slides;
  std::vector<std::pair<int64_t, uint16_t>> keys;
  const char* end_state;  // as ReportEnd writes it
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class PlayerRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlayerRun, EndsWithTheClosingNoticeAndExitCode0) {
  const RunCase& c = GetParam();
  std::vector<authoring::SlideEntry> slides;
  for (size_t k = 0; k < c.slides.size(); ++k) slides.push_back(MakeSlide(int(k + 1), c.slides[k]));
  // The child of the death test runs the player on the machine powered on here.
  test_support::PlayerMachine machine(&kEndWatcher, 1000, "RUN");
  ASSERT_TRUE(test_support::WritePlainFile("RUN.exe", authoring::BuildShowFile(slides)));

  EXPECT_EXIT(
      {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        FarBytes(MakeFar(kTextSegment, 1))[0] = kStartAttribute;
        for (const auto& [at, key] : c.keys) MachineScheduleKey(at, key);
        PlayerMain();
      },
      ::testing::ExitedWithCode(0), kNotice + c.end_state + "\n$");
}

const SlideSetup kPlain{.duration = Seconds(2.0)};
const SlideSetup kWithF{.duration = Seconds(2.0), .in_effect = 10, .out_effect = 10, .options = "F"};

INSTANTIATE_TEST_SUITE_P(
    Run, PlayerRun,
    ::testing::Values(
        RunCase{"StoppedByAKey",
                {kPlain, kPlain, kPlain},
                {{5000 * kMs, 0x1E61}},
                "ended code=0 status=0 pending=0 mode=03 graphics=1 attribute=17"},
        RunCase{"StoppedByAnExtendedKeyWithMoreKeysInThePause",
                {kWithF, kWithF},
                {{3000 * kMs, 0x3B00}, {3200 * kMs, 0x1E61}, {3400 * kMs, 0x48E0}},
                "ended code=0 status=1 pending=0 mode=03 graphics=1 attribute=17"},
        RunCase{
            "StoppedByFAndX",
            {kPlain, SlideSetup{.duration = Seconds(1.0), .in_effect = 6, .out_effect = 6, .options = "XF"}, kPlain},
            {},
            "ended code=0 status=1 pending=0 mode=03 graphics=1 attribute=17"},
        RunCase{
            "EmptyShowNeverLeavesTextMode", {}, {}, "ended code=0 status=1 pending=0 mode=03 graphics=0 attribute=17"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
