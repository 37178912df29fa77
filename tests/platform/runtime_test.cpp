// Run-time services: files and their DOS status codes, the heap, the error report, the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bios_data_access.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/run_error.h"
#include "platform/text.h"
#include "platform/vga.h"
#include "platform/virtual_host.h"
#include "terminal_capture.h"
#include "tests/support/temp_dir.h"

// Exercises the run-time services through the state a program sees: the pending I/O status, the
// heap, the console attribute and the exit code. File tests share a fixture that powers the
// machine on and works in a temporary directory. Errors that end the program run in a death test's
// child process, so the exit code can be checked while the other tests go on. Console tests power
// on for themselves and compare output to a file with output to a pseudo-terminal.
extern "C" char __executable_start;

namespace {

// Offset of the current video mode in the BIOS data area. Writing it directly changes the recorded
// mode without a mode call, which would blank the text screen.
constexpr uint16_t kBdaVideoModeByte = 0x49;

// The files' tests run in a fresh current directory on a machine just powered on.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override { VirtualHostPowerOn(nullptr, 0); }
  static void Write(const char* name, const std::string& bytes, mode_t mode = 0644) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The mode is set after the content is written, so a read-only file can still be filled and
    // the umask does not alter the result.
    chmod(name, mode);
  }
  test_support::TempDir tmp_{"rt"};
  // Declared after tmp_ because it uses its path; it is also destroyed first, while tmp_ still
  // exists.
  test_support::CurrentDirectory cwd_{tmp_.path};
};

using Files = TempDir;

TEST_F(Files, StatusCodesOfFailedOperations) {
  Write("short.bin", "abcdef");
  mkdir("adir", 0755);
  DosFile f;
  struct Case {
    const char* name;
    int open_status;
  } cases[] = {{"missing.exe", 2}, {"adir/x.exe", 2}, {"nodir/x.exe", 3}, {"short.bin/x", 3}, {"adir", 5}};
  // A missing file in an existing directory gives 2, a missing directory or a file used as one
  // gives 3, and opening a directory itself gives 5.
  for (const Case& c : cases) {
    FileOpen(&f, c.name);
    EXPECT_EQ(IoResult(), c.open_status) << c.name;
    EXPECT_EQ(IoResult(), 0) << "reading the status clears it";
  }
  // With every handle in use, the open of an existing file has no handle to give.
  rlimit limits;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limits), 0);
  // dup returns the lowest free descriptor number. Used as the limit, it leaves no number to hand
  // out: with 0 to 2 open it is 3, and only numbers below 3 are allowed.
  int lowest_free = dup(0);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit no_more = limits;
  no_more.rlim_cur = rlim_t(lowest_free);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &no_more), 0);
  FileOpen(&f, "short.bin");
  // The status is kept and the limit restored before the check, so that a failure is reported with
  // handles available again.
  int no_handle_status = IoResult();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limits), 0);
  EXPECT_EQ(no_handle_status, 4);
  FileOpen(&f, "short.bin");
  ASSERT_EQ(IoResult(), 0);
  char buf[16];
  FileSeek(&f, 2);
  FileBlockRead(&f, buf, 4);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // From position 4 of six bytes only two are left, so a read of three is short and gives 100.
  FileSeek(&f, 4);
  FileBlockRead(&f, buf, 3);
  EXPECT_EQ(IoResult(), 100);
  // While a status is pending, operations do nothing.
  FileSeek(&f, -1);
  // This seek would be valid, but the status of the one before is still pending; 156 must survive
  // it.
  FileSeek(&f, 0);
  EXPECT_EQ(IoResult(), 156);
  FileClose(&f);
  EXPECT_EQ(IoResult(), 0);
}

TEST_F(Files, ReadOnlyFilesOpenAndNamesMatchWithoutRegardToCase) {
  Write("GALVORN.EXE", "show", 0444);
  DosFile f;
  FileOpen(&f, "GALVORN.exe");
  ASSERT_EQ(IoResult(), 0);
  char buf[4];
  FileBlockRead(&f, buf, 4);
  EXPECT_EQ(IoResult(), 0);
  EXPECT_EQ(std::string(buf, 4), "show");
  FileClose(&f);
  EXPECT_EQ(IoResult(), 0);
}

TEST(Heap, BlocksArePartitionedAndExhaustionIsError203) {
  // The sizes are the three requests below rounded up to multiples of 16: 65000 to 65008 and 58450
  // to 58464. The blocks use up the heap exactly, so even 16 more bytes must fail.
  HeapReset(65008 + 65008 + 58464);
  FarPointer a = GetMem(65000);
  FarPointer b = GetMem(65000);
  FarPointer c = GetMem(58450);
  EXPECT_EQ(a.offset, 0);
  EXPECT_GE(LinearAddress(b), LinearAddress(a) + 65000);
  EXPECT_GE(LinearAddress(c), LinearAddress(b) + 65000);
  EXPECT_EXIT(GetMem(16), ::testing::ExitedWithCode(203), "");
  // The heap is shared by the tests of this process, so the default size is put back.
  HeapReset(kHeapDefaultBytes);
}

TEST(RunError, ReportNamesTheErrorAndThePlaceInTheProgram) {
  // The reported place is relative to the start of the program's image, wherever it was loaded.
  // The distance 0x12F40 splits into its upper 16 bits, 0001, and its lower 16 bits, 2F40.
  uintptr_t base = reinterpret_cast<uintptr_t>(&__executable_start);
  char line[64];
  FormatRunErrorReport(201, reinterpret_cast<const void*>(base + 0x12F40), line, sizeof line);
  EXPECT_STREQ(line, "Runtime error 201 at 0001:2F40.");
  FormatRunErrorReport(5, reinterpret_cast<const void*>(base + 0xA), line, sizeof line);
  EXPECT_STREQ(line, "Runtime error 005 at 0000:000A.");
}

TEST(RunError, RangeCheckStopsWithTheReportOnStandardOutput) {
  // The block runs in the child process, so redirecting its output leaves this one alone. 70 is
  // the inclusive upper bound and passes; 71 stops. The place varies with the build, so the
  // pattern fixes only its form.
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the report goes to standard output; let the death test see it
        RangeCheck(70, 1, 70);
        RangeCheck(71, 1, 70);
      },
      ::testing::ExitedWithCode(201), "^Runtime error 201 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");
}

TEST(Console, EscapeSequencesOnlyOnATerminal) {
  // Captures nothing, so it converts to the plain function pointer that OnTerminal takes.
  auto calls = [] {
    ConsoleClear();
    ConsoleTextColor(12);  // light red on black
    ConsoleWriteLine("Hello");
  };
  VirtualHostPowerOn(nullptr, 0);
  ConsoleStartup();
  ::testing::internal::CaptureStdout();
  calls();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Hello\n") << "into a pipe or file";
  EXPECT_EQ(ConsoleTextAttribute(), 0x0C);

  // Back to light grey, so that the terminal run changes the colour again.
  ConsoleTextColor(7);
  std::string out = terminal_capture::OnTerminal(calls);
  EXPECT_EQ(terminal_capture::Count(out, "\x1b[2J"), 1) << out;
  // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse. Light red, 12, is therefore
  // 91; its low bits 4 taken unchanged would give 94, bright blue.
  size_t colour = out.find("\x1b[0;91;40m");
  EXPECT_NE(colour, std::string::npos) << "light red is ANSI bright red, not blue: " << out;
  EXPECT_LT(colour, out.find("Hello"));
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out.substr(out.size() - 6), "Hello\n");
}

TEST(Console, StartupLeavesGraphicsAndTakesTheAttributeUnderTheCursorWithoutBlink) {
  struct Case {
    uint8_t mode_found;
    uint8_t mode_after;
    uint8_t attribute;  // a mode call blanks the text screen in light grey on black
  };
  // Text modes 1, 3 and 7 are kept, and 0x9E loses its blink bit to become 0x1E. The graphics
  // modes 0x0D and 0x13 are replaced by mode 3, whose blanked screen supplies 0x07.
  for (Case c : {Case{0x03, 0x03, 0x1E}, Case{0x01, 0x01, 0x1E}, Case{0x07, 0x07, 0x1E}, Case{0x0D, 0x03, 0x07},
                 Case{0x13, 0x03, 0x07}}) {
    SCOPED_TRACE(int(c.mode_found));
    VirtualHostPowerOn(nullptr, 0);
    BiosDataWrite(kBdaVideoModeByte, c.mode_found);  // as a program before us left the screen
    FarBytes(MakeFar(kTextSegment, 1))[0] = 0x9E;    // blinking yellow on blue at the cursor
    ConsoleStartup();
    EXPECT_EQ(BiosVideoMode(), c.mode_after);
    EXPECT_EQ(ConsoleTextAttribute(), c.attribute);
  }
}

TEST(Console, TextColourKeepsTheBackgroundAndClearsBlink) {
  VirtualHostPowerOn(nullptr, 0);
  ConsoleStartup();
  ConsoleTextColor(0x1E);
  ConsoleTextColor(0x80 | 0x10);  // blink and a background: only the low nibble is taken as is
  EXPECT_EQ(ConsoleTextAttribute() & 0x70, 0x10);
  ConsoleTextColor(7);
  // Colour 7 replaces the low nibble, background 0x10 stays and the blink bit 0x80 is clear, which
  // makes 0x17.
  EXPECT_EQ(ConsoleTextAttribute(), 0x17);
}

TEST(Text, PositionOfALetter) {
  // The first byte is the length and positions count from 1, so 'F' is at 2. The X bytes after the
  // third letter lie outside the text.
  const uint8_t options[6] = {3, 'a', 'F', 'X', 'X', 'X'};
  EXPECT_EQ(TextPos('F', options), 2);
  EXPECT_EQ(TextPos('X', options), 3);
  // Letters match only in the same case; 0 means not found.
  EXPECT_EQ(TextPos('f', options), 0);
  const uint8_t short_text[6] = {1, 'a', 'F', 'X', 0, 0};
  EXPECT_EQ(TextPos('F', short_text), 0);  // behind the text
}

}  // namespace
