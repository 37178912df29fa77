// The built player from outside: stamped copies run in a temporary directory, with their
// standard output and exit code checked, and the show file checked unchanged after every run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/show_writer.h"
#include "tests/player/player_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using player_test::Bytes;
using player_test::Slide;

constexpr char kTemplateMessage[] = "This is NOT a standalone program.  Please run PICTAVO.\n";
// Group 1 captures the three-digit error number, which the tests compare with the exit code. The
// address is matched by its form alone.
const std::regex kErrorReport("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n$");

struct Outcome {
  std::string out;
  int exit_code = -1;
  bool signalled = false;
};

// A file that cannot be opened gives an empty vector, not a failure.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The line break ends a line and does not start another, so "a\n" gives one line and "a\n\n" gives
// "a" and an empty one. The closing notice, which ends in an empty line, is counted on this basis.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A full image of 64000 pixels of value 1, shown for the given time. The X option ends the show
// after it, so a run with this slide comes to an end without a key press.
authoring::SlideEntry StoppingSlide(double seconds) {
  authoring::SlideEntry s = Slide(authoring::EncodeRunLength(Bytes(64000, 1)));
  s.options = "X";
  s.in_effect = 0;
  s.out_effect = 0;
  s.palette[3] = 63;
  Real6FromDouble(seconds, &s.duration);
  return s;
}

class PlayerBinary : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test starts a player that was not
  // built.
  void SetUp() override {
    const char* build = std::getenv("PICTAVO_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "PICTAVO_BUILD_DIR names the build directory";
    template_ = std::string(build) + "/player/pictavo-player";
    ASSERT_TRUE(std::filesystem::exists(template_)) << template_;
  }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // The copy is called "player" whatever name is stamped, so the show file it looks for can only
  // come from the name field and not from its own file name.
  void Stamp(const std::string& name) {
    std::string error;
    ASSERT_TRUE(authoring::StampPlayer(template_, Path("player"), name, &error)) << error;
  }

  void WriteShow(const std::string& file_name, const Bytes& bytes) {
    ASSERT_TRUE(test_support::WritePlainFile(Path(file_name), bytes)) << file_name;
  }

  // Runs the player in the directory (or in cwd), standard output caught, with a watchdog
  // against a hang. With break_after_output, Ctrl-Break (SIGINT) comes once the program has
  // written something.
  Outcome Start(const std::string& exe, bool break_after_output = false, const std::string& cwd = "") {
    Outcome run;
    int out[2];
    // Without a pipe the outcome keeps exit code -1, which no test accepts.
    if (pipe(out) != 0) return run;
    std::vector<std::string> env_strings;
    // An inherited video driver is left out, since with two entries of one name the program could
    // find the first and open a real display.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env_strings.push_back(*e);
    env_strings.push_back("SDL_VIDEODRIVER=dummy");
    env_strings.push_back("SDL_AUDIODRIVER=dummy");
    // These pointers lead into env_strings, which must therefore be complete before this loop and
    // stay unchanged until execve.
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      // 120 and 121 tell a failed chdir or exec apart from the player's own exit codes. The child
      // leaves by _exit so that it does not run the test program's exit handlers or write its
      // buffered output a second time.
      if (chdir(cwd.empty() ? dir_.path.c_str() : cwd.c_str()) != 0) _exit(120);
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      execve(exe.c_str(), argv, envp.data());
      _exit(121);
    }
    // The read below reports the end of output only when every write end is closed, so the parent
    // must give up its own copy.
    close(out[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool broken = false;
    for (;;) {
      pollfd p{out[0], POLLIN, 0};
      // The wait is limited to 100 ms so that the deadline is checked even while the player prints
      // nothing.
      int ready = poll(&p, 1, 100);
      if (ready > 0) {
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.out.append(buf, size_t(n));
        if (break_after_output && !broken) {
          // The first output comes before the slides play, so the break waits another 0.3 seconds
          // to meet a running show. The flag keeps later output from sending a second one.
          usleep(300000);
          kill(pid, SIGINT);
          broken = true;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // A player killed here leaves exit code -1 and signalled true, so the caller's own checks
        // fail as well.
        kill(pid, SIGKILL);
        ADD_FAILURE() << "the player did not end";
        break;
      }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.signalled = WIFSIGNALED(status);
    return run;
  }

  // Runs the stamped player and checks that the show file is the same bytes, untouched.
  Outcome RunWithShow(const std::string& show_file, bool break_after_output = false) {
    // The bytes alone would not show a file rewritten with the same contents. The modification
    // time, compared to the nanosecond, does.
    Bytes before = ReadBytes(Path(show_file));
    struct stat st_before;
    stat(Path(show_file).c_str(), &st_before);
    Outcome run = Start(Path("player"), break_after_output);
    EXPECT_EQ(ReadBytes(Path(show_file)), before) << show_file;
    struct stat st_after;
    stat(Path(show_file).c_str(), &st_after);
    EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
    EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
    return run;
  }

  std::string template_;
  test_support::TempDir dir_{"binary"};
};

TEST_F(PlayerBinary, TheTemplateRefusesToRun) {
  Bytes player = ReadBytes(template_);
  std::string error;
  std::optional<size_t> field = authoring::FindNameField(player, &error);
  ASSERT_TRUE(field) << error;
  // The field is the length byte 11 followed by eleven Z's, twelve bytes in all.
  EXPECT_EQ(std::string(player.begin() + long(*field), player.begin() + long(*field) + 12), "\x0bZZZZZZZZZZZ");

  std::filesystem::copy_file(template_, Path("player"));
  Outcome run = Start(Path("player"));
  EXPECT_EQ(run.out, kTemplateMessage);
  EXPECT_EQ(run.exit_code, 0);
}

TEST_F(PlayerBinary, WithoutItsRootFileOnlyTheAbortLine) {
  Stamp("GALVORN");
  // The show beside the player does not count: the root file is looked up in the current
  // directory, where only a near name stands.
  WriteShow("GALVORN.exe", authoring::BuildShowFile({}));
  ASSERT_TRUE(std::filesystem::create_directory(Path("elsewhere")));
  WriteShow("elsewhere/GALVORN.exe.bak", authoring::BuildShowFile({}));
  Outcome run = Start(Path("player"), false, Path("elsewhere"));
  EXPECT_EQ(run.out, "Pictavo aborted.  Could not find root file \"GALVORN.exe\".\n");
  EXPECT_EQ(run.exit_code, 2);
}

TEST_F(PlayerBinary, BrokenShowsStopWithTheirRunTimeError) {
  // The block is padded to 65535 bytes, more than either claimed size, so error 201 comes from the
  // bad value itself and not from a file that is too short.
  auto with = [](std::optional<int32_t> offset, std::optional<uint16_t> size) {
    authoring::SlideEntry s = StoppingSlide(0.1);
    s.block.resize(65535, 0);
    s.image_offset = offset;
    s.image_size = size;
    return s;
  };
  authoring::SlideEntry past_end = StoppingSlide(0.1);
  // Claims one byte more than the block holds. Being the only slide's block, it runs out at the
  // end of the file, which is error 100, a failed read, and not 201, a value out of range.
  past_end.image_size = uint16_t(past_end.block.size() + 1);
  // One more than the 70 records that the slide table has room for.
  std::vector<authoring::SlideEntry> seventy_one(71, StoppingSlide(0.1));
  struct Case {
    const char* what;
    Bytes file;
    int exit_code;
  } cases[] = {
      {"25000 bytes", Bytes(25000, 0), 100},
      {"a record cut short", Bytes(25001 + 834, 1), 100},
      {"71 slides", authoring::BuildShowFile(seventy_one), 201},
      {"image size 65001", authoring::BuildShowFile({with({}, 65001)}), 201},
      {"negative image offset", authoring::BuildShowFile({with(-4, 100)}), 201},
      {"image block past the end of the file", authoring::BuildShowFile({past_end}), 100},
  };
  Stamp("BROKEN");
  for (const Case& c : cases) {
    WriteShow("BROKEN.exe", c.file);
    Outcome run = RunWithShow("BROKEN.exe");
    std::smatch m;
    // The match refers to positions inside run.out, so that string must not change before m[1] is
    // read.
    ASSERT_TRUE(std::regex_search(run.out, m, kErrorReport)) << c.what << ": " << run.out;
    EXPECT_EQ(std::stoi(m[1]), c.exit_code) << c.what;
    EXPECT_EQ(run.exit_code, c.exit_code) << c.what;
    // Only the banner comes before the report.
    EXPECT_EQ(Lines(run.out).size(), 2u) << c.what << ": " << run.out;
  }
}

TEST_F(PlayerBinary, AnEmptyShowGoesStraightToTheClosingNotice) {
  Stamp("EMPTY");
  WriteShow("EMPTY.exe", authoring::BuildShowFile({}));
  Outcome run = RunWithShow("EMPTY.exe");
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 6u) << run.out;  // the banner, then the five lines of the notice
  EXPECT_NE(lines[1].find("Pictavo"), std::string::npos);
  EXPECT_NE(lines[1][0], ' ');
  // Each of these lines is indented by exactly 25 columns: 25 spaces, then something that is not a
  // space.
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(lines[i].substr(0, 25), std::string(25, ' ')) << lines[i];
    EXPECT_GT(lines[i].size(), 25u);
    EXPECT_NE(lines[i][25], ' ') << lines[i];
  }
  EXPECT_TRUE(std::regex_search(lines[4], std::regex("555-01\\d\\d$"))) << lines[4];
  EXPECT_EQ(lines[5], "");
}

TEST_F(PlayerBinary, AReadOnlyShowPlaysUntilItsStopOption) {
  Stamp("GALVORN");
  // Upper case, as old shows are named; the player asks for GALVORN.exe.
  WriteShow("GALVORN.EXE", authoring::BuildShowFile({StoppingSlide(0.2)}));
  // Only a note, since some users and file systems ignore the mode. The test then still checks
  // that the file is left unchanged, but no longer that a read-only one can be played.
  if (!player_test::MakeReadOnly(Path("GALVORN.EXE"))) std::printf("note: the show stays writable for this user\n");
  Outcome run = RunWithShow("GALVORN.EXE");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 6u) << run.out;
  // The five lines of the notice are counted from the end, because the show may print before them.
  // With six lines in all, the first of the five is at index 1.
  EXPECT_NE(lines[lines.size() - 5].find("Pictavo"), std::string::npos) << run.out;
  EXPECT_EQ(lines.back(), "");
}

TEST_F(PlayerBinary, CtrlBreakEndsTheShowWithExitCode255) {
  Stamp("LONG");
  // Sixty seconds is far longer than the 0.3 second wait before the break, so the show cannot have
  // ended by itself.
  WriteShow("LONG.exe", authoring::BuildShowFile({StoppingSlide(60.0)}));
  Outcome run = RunWithShow("LONG.exe", /*break_after_output=*/true);
  EXPECT_EQ(run.exit_code, 255) << run.out;
  // An ordinary exit with 255 means that the player handled SIGINT; the signal's default action
  // would have killed it and set this flag.
  EXPECT_FALSE(run.signalled);
  EXPECT_NE(run.out.find("^C"), std::string::npos) << run.out;
}

}  // namespace
