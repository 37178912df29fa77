// pictavo play from outside, with a stand-in player (a shell script that carries a name field)
// that reports where and how it was started: the directory it runs in, the link to a show
// whose file name is not its own, the window options in its environment, its exit code and
// the signal that ended it passed on, and nothing left in the temporary directory. The real
// player's run-time error code comes through as well.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>
#include <string>

#include "authoring/show_writer.h"
#include "player/show_file.h"
#include "tests/tools/tools_fixture.h"

namespace {

using namespace tools_test;

constexpr int kStandInExit = 7;

// The name field follows the marker, as in pictavo-player, so that stamping works on it.
const char kStandInPlayer[] =
    "#!/bin/sh\n"
    "# PICTAVO-NAME\x0bZZZZZZZZZZZ\n"
    "n=$(basename \"$0\")\n"
    "{\n"
    "  echo \"dir=$(pwd)\"\n"
    "  echo \"name=$n\"\n"
    "  echo \"private=$(stat -c %a \"$(dirname \"$0\")\")\"\n"
    "  if [ -L \"$n.exe\" ]; then echo \"link=$(readlink \"$n.exe\")\"; fi\n"
    "  echo \"fullscreen=${PICTAVO_FULLSCREEN-unset}\"\n"
    "  echo \"scale=${PICTAVO_SCALE-unset}\"\n"
    "} > \"$PLAY_REPORT\"\n"
    "[ \"${PLAY_END:-}\" = kill ] && kill -KILL $$\n"
    "if [ \"${PLAY_END:-}\" = wait ]; then echo $$ > \"$PLAY_REPORT.pid\"; exec sleep 30; fi\n"
    "exit 7\n";  // kStandInExit

struct Result {
  int code;
  std::string err;
  std::map<std::string, std::string> report;  // the stand-in's lines, key=value
};

class PlayCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.Path("tmp").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.Path("shows").c_str(), 0755), 0);
    WriteText(dir.Path("stand-in"), kStandInPlayer);
  }

  // Runs pictavo play with arguments (quoted for the shell) and TMPDIR of its own.
  Result Play(const std::string& arguments, const std::string& environment = "") {
    const char* build = std::getenv("PICTAVO_BUILD_DIR");
    std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
    std::string command = "cd '" + dir.path + "' && env -u PICTAVO_FULLSCREEN -u PICTAVO_SCALE TMPDIR='" +
                          dir.Path("tmp") + "' PLAY_REPORT='" + dir.Path("report") + "' SDL_VIDEODRIVER=dummy " +
                          environment + " '" + pictavo + "' play " + arguments + " >/dev/null 2>stderr.txt";
    int status = std::system(command.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", {}};
    std::vector<uint8_t> err = ReadBytes(dir.Path("stderr.txt"));
    r.err.assign(err.begin(), err.end());
    std::remove(dir.Path("stderr.txt").c_str());
    std::vector<uint8_t> report = ReadBytes(dir.Path("report"));
    std::string text(report.begin(), report.end());
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at), eq = text.find('=', at);
      if (end == std::string::npos) end = text.size();
      if (eq < end) r.report[text.substr(at, eq - at)] = text.substr(eq + 1, end - eq - 1);
      at = end + 1;
    }
    std::remove(dir.Path("report").c_str());
    EXPECT_EQ(Listing(dir.Path("tmp")), std::vector<std::string>{}) << "left behind after " << arguments;
    return r;
  }

  // A show file: a name field at byte 7952 when name is given, then the slides.
  void WriteShow(const std::string& file, const std::string& name) {
    std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1)});
    if (!name.empty()) {
      uint8_t field[kNameFieldBytes];
      std::string error;
      ASSERT_TRUE(authoring::MakeNameField(name, field, &error)) << error;
      std::copy(field, field + sizeof field, show.begin() + 7952);
    }
    WriteBytes(dir.Path("shows/" + file), show);
  }

  TempDir dir;
};

TEST_F(PlayCli, RunsThePlayerWhereItFindsTheShowUnderItsName) {
  WriteShow("GALVORN.exe", "");
  WriteShow("hidden.EXE", "GALVORN");
  WriteShow(".old show.exe", "SUNSET");
  std::vector<uint8_t> before = ReadBytes(dir.Path("shows/hidden.EXE"));
  struct Case {
    const char* arguments;
    const char* file;
    const char* name;
    bool in_show_dir;  // else in the private directory, through a link to the show
    const char* fullscreen;
    const char* scale;
  } cases[] = {
      {"shows/GALVORN.exe", "GALVORN.exe", "GALVORN", true, "unset", "unset"},
      {"shows/hidden.EXE", "hidden.EXE", "GALVORN", false, "unset", "unset"},
      {"'shows/.old show.exe' --fullscreen --scale 3", ".old show.exe", "SUNSET", false, "1", "3"},
      {"shows/hidden.EXE --name OTHER --scale 16", "hidden.EXE", "OTHER", false, "unset", "16"},
  };
  for (const Case& c : cases) {
    Result r = Play("--player stand-in " + std::string(c.arguments));
    EXPECT_EQ(r.code, kStandInExit) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.report["name"], c.name) << c.arguments;
    EXPECT_EQ(r.report["private"], "700") << c.arguments;
    EXPECT_EQ(r.report["fullscreen"], c.fullscreen) << c.arguments;
    EXPECT_EQ(r.report["scale"], c.scale) << c.arguments;
    if (c.in_show_dir) {
      EXPECT_EQ(r.report["dir"], dir.Path("shows")) << c.arguments;
      EXPECT_EQ(r.report.count("link"), 0u) << c.arguments;
    } else {
      EXPECT_EQ(r.report["dir"].rfind(dir.Path("tmp/pictavo-play-"), 0), 0u) << c.arguments << ": " << r.report["dir"];
      EXPECT_EQ(r.report["link"], dir.Path("shows/") + c.file) << c.arguments;
    }
  }
  EXPECT_EQ(ReadBytes(dir.Path("shows/hidden.EXE")), before);
  EXPECT_EQ(Listing(dir.Path("shows")), (std::vector<std::string>{".old show.exe", "GALVORN.exe", "hidden.EXE"}));
}

TEST_F(PlayCli, APlayerEndedBySignalGives128AndItsNumber) {
  WriteShow("GALVORN.exe", "");
  Result r = Play("--player stand-in shows/GALVORN.exe", "PLAY_END=kill");
  EXPECT_EQ(r.code, 128 + SIGKILL) << r.err;
}

TEST_F(PlayCli, WhatCannotBePlayedIsNamed) {
  WriteShow("GALVORN.exe", "");
  WriteShow("much-too-long-name.exe", "");
  struct Case {
    const char* arguments;
    int code;
    const char* message;
  } cases[] = {
      {"--player stand-in shows/missing.exe", 1, "pictavo: shows/missing.exe: no such file\n"},
      {"--player stand-in shows", 1,
       "pictavo: shows: not a regular file but a directory; only a regular file can be read\n"},
      {"--player nowhere shows/GALVORN.exe", 1, "nowhere: no player there"},
      {"--player shows/GALVORN.exe shows/GALVORN.exe", 1, "not a player that can be stamped"},
      {"--player stand-in shows/much-too-long-name.exe", 1, "give a name with --name"},
      {"--player stand-in --scale 0 shows/GALVORN.exe", 2, "--scale"},
      {"--player stand-in", 2, "SHOW is required"},
  };
  for (const Case& c : cases) {
    Result r = Play(c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_TRUE(r.report.empty()) << c.arguments << ": a player was started";
  }
}

// The real player stops at the first picture of a show cut short behind its slide table, before
// any window opens.
TEST_F(PlayCli, TheRealPlayersRunTimeErrorIsTheExitCode) {
  std::vector<uint8_t> cut = authoring::BuildShowFile({FixtureEntry(1)});
  cut.resize(25001 + sizeof(SlideRecord));
  WriteBytes(dir.Path("shows/CUT.exe"), cut);
  Result r = Play("--player '" + BuiltPlayer() + "' shows/CUT.exe");
  EXPECT_EQ(r.code, 100) << r.err;
}

// pictavo killed outright, as SIGKILL does: its player ends too, and the private directory it
// could not take away goes with the next play.
TEST_F(PlayCli, AKilledPictavoTakesItsPlayerAlongAndTheNextPlayItsDirectory) {
  WriteShow("GALVORN.exe", "");
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the orphaned player comes to the test
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
  std::string command = "cd '" + dir.path + "' && exec env TMPDIR='" + dir.Path("tmp") + "' PLAY_REPORT='" +
                        dir.Path("report") + "' PLAY_END=wait '" + pictavo +
                        "' play --player stand-in shows/GALVORN.exe >/dev/null 2>&1";
  pid_t play = ::fork();
  if (play == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  auto waited = [](auto ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (ready()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::string pid_file = dir.Path("report.pid");
  ASSERT_TRUE(waited([&] { return ReadBytes(pid_file).size() > 1; })) << "the player never started";
  std::vector<uint8_t> pid_text = ReadBytes(pid_file);
  pid_t player = pid_t(std::stoi(std::string(pid_text.begin(), pid_text.end())));
  ::kill(play, SIGKILL);
  ASSERT_EQ(::waitpid(play, nullptr, 0), play);
  int status = 0;
  bool ended = waited([&] { return ::waitpid(player, &status, WNOHANG) == player; });
  if (!ended) ::kill(player, SIGKILL);
  ASSERT_TRUE(ended) << "the player runs on without pictavo";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  std::vector<std::string> left = Listing(dir.Path("tmp"));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("pictavo-play-" + std::to_string(play) + "-", 0), 0u) << left[0];
  std::remove(pid_file.c_str());

  // The next play: the temporary directory is empty after it (checked by Play).
  Result r = Play("--player stand-in shows/GALVORN.exe");
  EXPECT_EQ(r.code, kStandInExit) << r.err;
}

// A temporary directory on a file system mounted noexec holds the player but cannot run it.
TEST_F(PlayCli, APlayerRunsWhereTheTemporaryDirectoryIsMountedNoexec) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "a private mount namespace cannot be made here (unshare -m needs root)";
  std::vector<uint8_t> cut = authoring::BuildShowFile({FixtureEntry(1)});
  cut.resize(25001 + sizeof(SlideRecord));
  WriteBytes(dir.Path("shows/CUT.exe"), cut);
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  std::string pictavo = std::string(build ? build : ".") + "/tools/pictavo";
  std::string command = "cd '" + dir.path + "' && unshare -m sh -c \"mount -t tmpfs -o noexec,size=64m tmpfs tmp && " +
                        "exec env TMPDIR='" + dir.Path("tmp") + "' SDL_VIDEODRIVER=dummy '" + pictavo +
                        "' play --player '" + BuiltPlayer() + "' shows/CUT.exe\" >/dev/null 2>stderr.txt";
  int status = std::system(command.c_str());
  std::vector<uint8_t> err = ReadBytes(dir.Path("stderr.txt"));
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 100) << std::string(err.begin(), err.end());
}

}  // namespace
