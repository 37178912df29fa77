// The pictavo executable from outside: help and version, exit codes 0, 1 and 2, messages on
// standard error, and finding the player it stamps next to itself in the build tree.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/tools_fixture.h"

namespace {

using namespace tools_test;

struct Result {
  int code;
  std::string out;
  std::string err;
};

std::string Pictavo() {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  return std::string(build ? build : ".") + "/tools/pictavo";
}

// Runs pictavo with arguments (already quoted for the shell), standard output and error apart;
// a run that hangs is ended after a minute with exit code 124.
Result RunPictavo(const TempDir& dir, const std::string& arguments) {
  std::string command = "cd '" + dir.path + "' && timeout -k 5 60 env -u PICTAVO_PLAYER '" + Pictavo() + "' " +
                        arguments + " >stdout.txt 2>stderr.txt";
  int status = std::system(command.c_str());
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", ""};
  std::vector<uint8_t> out = ReadBytes(dir.Path("stdout.txt")), err = ReadBytes(dir.Path("stderr.txt"));
  r.out.assign(out.begin(), out.end());
  r.err.assign(err.begin(), err.end());
  std::remove(dir.Path("stdout.txt").c_str());
  std::remove(dir.Path("stderr.txt").c_str());
  return r;
}

TEST(PictavoCli, HelpAndVersion) {
  TempDir dir;
  Result help = RunPictavo(dir, "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"demo", "stamp", "info", "extract", "make", "sheet", "Exit codes"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
  Result version = RunPictavo(dir, "--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("pictavo ", 0), 0u) << version.out;
  Result sub = RunPictavo(dir, "make --help");
  EXPECT_EQ(sub.code, 0);
  for (const char* word : {"MANIFEST", "--output", "--player", "PICTAVO_PLAYER", "../player"})
    EXPECT_NE(sub.out.find(word), std::string::npos) << word << "\n" << sub.out;
}

TEST(PictavoCli, BadUsageIsExitCode2) {
  TempDir dir;
  for (const char* arguments : {"", "frobnicate", "info", "info a b", "make show.toml", "stamp --bogus x"}) {
    Result r = RunPictavo(dir, arguments);
    EXPECT_EQ(r.code, 2) << arguments;
    EXPECT_FALSE(r.err.empty()) << arguments;
  }
  EXPECT_NE(RunPictavo(dir, "frobnicate").err.find("unknown command \"frobnicate\"; the commands are demo, stamp"),
            std::string::npos);
}

TEST(PictavoCli, BadInputIsExitCode1WithTheFileNamed) {
  TempDir dir;
  WriteText(dir.Path("show.toml"), "name = \"X\"\n[[slides]]\nimage = \"none.png\"\nin = \"Wobble\"\n");
  struct Case {
    const char* arguments;
    const char* message;
  };
  for (const Case& c : {Case{"info missing.exe", "pictavo: missing.exe: no such file\n"},
                        Case{"extract missing.exe out", "missing.exe"},
                        Case{"make show.toml -o out", "show.toml:4: slide 1, field \"in\": unknown effect \"Wobble\""},
                        Case{"sheet missing.exe s.png", "missing.exe"},
                        Case{"stamp missing.exe", "pictavo: missing.exe: no such file\n"},
                        Case{"demo d --player nowhere", "nowhere: no player there"}}) {
    Result r = RunPictavo(dir, c.arguments);
    EXPECT_EQ(r.code, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  EXPECT_EQ(Listing(dir.path), std::vector<std::string>{"show.toml"}) << "a failed command left output behind";
}

// What cannot be a show is refused at once in one line: a device that never ends, a FIFO that
// never writes, a file longer than the largest show (sparse here, so it costs no disk).
TEST(PictavoCli, InputsThatCannotBeAShowAreRefusedWithoutReadingThem) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("fifo.exe").c_str(), 0600), 0);
  int fd = ::open(dir.Path("big.exe").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(5) << 30), 0);
  ::close(fd);
  WriteText(dir.Path("fifo.toml"), "name = \"X\"\n[[slides]]\nimage = \"fifo.exe\"\n");
  struct Input {
    const char* path;
    const char* line;
  };
  for (const Input& input :
       {Input{"/dev/zero",
              "pictavo: /dev/zero: not a regular file but a character device; only a regular file can be read\n"},
        Input{"fifo.exe", "pictavo: fifo.exe: not a regular file but a FIFO; only a regular file can be read\n"},
        Input{"big.exe", "pictavo: big.exe: too large for a show file (more than 4670901 bytes)\n"}}) {
    for (std::string command : {"info", "extract", "sheet", "stamp"}) {
      std::string arguments = command + " " + input.path;
      if (command == "extract") arguments += " out";
      if (command == "sheet") arguments += " sheet.png";
      Result r = RunPictavo(dir, arguments);
      EXPECT_EQ(r.code, 1) << arguments;
      EXPECT_EQ(r.err, input.line) << arguments;
    }
  }
  Result manifest = RunPictavo(dir, "make fifo.exe -o out");
  EXPECT_EQ(manifest.code, 1);
  EXPECT_NE(manifest.err.find("pictavo: fifo.exe: not a regular file but a FIFO"), std::string::npos) << manifest.err;
  Result picture = RunPictavo(dir, "make fifo.toml -o out");
  EXPECT_EQ(picture.code, 1);
  EXPECT_NE(picture.err.find("field \"image\": fifo.exe: not a regular file but a FIFO"), std::string::npos)
      << picture.err;
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"big.exe", "fifo.exe", "fifo.toml"}));
}

TEST(PictavoCli, DemoStampsThePlayerFoundInTheBuildTree) {
  TempDir dir;
  Result demo = RunPictavo(dir, "demo out");
  ASSERT_EQ(demo.code, 0) << demo.err;
  EXPECT_EQ(Listing(dir.Path("out")), (std::vector<std::string>{"GALVORN", "GALVORN.exe"}));
  Result info = RunPictavo(dir, "info --json out/GALVORN.exe");
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("\"slide_count\": 13"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"warnings\": []"), std::string::npos) << info.out;
}

// Each command run again onto its own outputs: refused in one line, then replaced with --force.
TEST(PictavoCli, EveryCommandReplacesAnOutputOnlyWithForce) {
  TempDir dir;
  struct Case {
    std::string arguments;
    const char* existing;  // the output named in the refusal
    bool run_first;        // false where an earlier case wrote it
  };
  for (const Case& c :
       {Case{"demo out", "out/GALVORN.exe", true}, Case{"stamp out/GALVORN.exe", "out/GALVORN", false},
        Case{"sheet out/GALVORN.exe s.png", "s.png", true}, Case{"extract out/GALVORN.exe x", "x/slide01.png", true},
        Case{"make x/show.toml -o out", "out/GALVORN.exe", false}}) {
    if (c.run_first) {
      Result first = RunPictavo(dir, c.arguments);
      ASSERT_EQ(first.code, 0) << c.arguments << "\n" << first.err;
    }
    std::vector<uint8_t> before = ReadBytes(dir.Path(c.existing));
    Result refused = RunPictavo(dir, c.arguments);
    EXPECT_EQ(refused.code, 1) << c.arguments;
    EXPECT_EQ(refused.err, "pictavo: " + std::string(c.existing) + ": exists already; give --force to replace it\n")
        << c.arguments;
    EXPECT_EQ(ReadBytes(dir.Path(c.existing)), before) << c.arguments;
    Result forced = RunPictavo(dir, c.arguments + " --force");
    EXPECT_EQ(forced.code, 0) << c.arguments << "\n" << forced.err;
  }
}

// Players run as a user would, under SDL's dummy video driver: the template refuses, a stamped
// player without its show says which file it missed, and with its show it plays until stopped.
Result RunPlayer(const TempDir& dir, const std::string& player, const std::string& timeout) {
  std::string command = "cd '" + dir.path + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " + timeout +
                        " '" + player + "' >out.txt 2>&1";
  int status = std::system(command.c_str());
  std::vector<uint8_t> out = ReadBytes(dir.Path("out.txt"));
  std::remove(dir.Path("out.txt").c_str());
  return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()), ""};
}

TEST(PictavoCli, PlayersRunAsTheyWereStamped) {
  TempDir dir;
  Result refused = RunPlayer(dir, BuiltPlayer(), "20");
  EXPECT_EQ(refused.code, 0);
  EXPECT_NE(refused.out.find("This is NOT a standalone program.  Please run PICTAVO."), std::string::npos)
      << refused.out;

  ASSERT_EQ(RunPictavo(dir, "demo show").code, 0);
  ASSERT_EQ(std::rename(dir.Path("show/GALVORN.exe").c_str(), dir.Path("elsewhere.exe").c_str()), 0);
  Result missing = RunPlayer(dir, dir.Path("show/GALVORN"), "20");
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.out.find("Could not find root file \"GALVORN.exe\"."), std::string::npos) << missing.out;

  // The player looks in the directory it is started from, not in its own.
  ASSERT_EQ(std::rename(dir.Path("elsewhere.exe").c_str(), dir.Path("GALVORN.exe").c_str()), 0);
  Result playing = RunPlayer(dir, dir.Path("show/GALVORN"), "3");
  EXPECT_EQ(playing.code, 124) << "the show should still be running when the time is up\n" << playing.out;
  EXPECT_EQ(playing.out.find("Could not find root file"), std::string::npos) << playing.out;
  EXPECT_EQ(playing.out.find("Runtime error"), std::string::npos) << playing.out;
}

}  // namespace

namespace {

// Every refusal is one line on standard error that starts with "pictavo", nothing on standard
// output, and the exit code of its kind; what a user typed or a file holds comes back escaped.
TEST(PictavoCli, RefusalsAreOneLineOfTheirKind) {
  TempDir dir;
  ASSERT_EQ(RunPictavo(dir, "demo d").code, 0);
  ASSERT_EQ(mkfifo(dir.Path("fifo.exe").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.Path("folder").c_str(), 0700), 0);
  WriteText(dir.Path("notashow.png"), "hello\n");
  WriteText(dir.Path("empty.png"), "");
  WriteText(dir.Path("empty.toml"), "name = \"X\"\n[[slides]]\nimage = \"empty.png\"\n");
  WriteText(dir.Path("escape.toml"), "name = \"X\"\n[[slides]]\nimage = \"empty.png\"\nin = \"\\u001b[31m\"\n");
  const std::string fifo = ": not a regular file but a FIFO; only a regular file can be read\n";
  const std::string folder = ": not a regular file but a directory; only a regular file can be read\n";
  const std::string render = "render d/GALVORN.exe out.mp4 ";
  struct Case {
    std::string arguments;
    int code;
    std::string line;  // the whole line, or its start when it ends in "..."
  } cases[] = {
      // The option parser's refusals name the command.
      {"play --scale 0 d/GALVORN.exe", 2,
       "pictavo play: --scale: Value 0 not in range 1 to 16 (pictavo play --help tells more)\n"},
      {"play --scale +3 d/GALVORN.exe", 2, "pictavo play: --scale: \"+3\" is not a whole number; give digits alone..."},
      {"play --scale 0x2 d/GALVORN.exe", 2, "pictavo play: --scale: \"0x2\" is not a whole number..."},
      {"info", 2, "pictavo info: SHOW is required (pictavo info --help tells more)\n"},
      {"stamp --bogus x", 2, "pictavo stamp: The following argument was not expected: --bogus..."},
      {"extract d/GALVORN.exe", 2, "pictavo extract: DIR (or -o DIR) is required..."},
      {"extract d/GALVORN.exe x -o y", 2, "pictavo extract: DIR excludes --output..."},
      {"sheet d/GALVORN.exe", 2, "pictavo sheet: OUT (or -o OUT) is required..."},
      {"sheet d/GALVORN.exe s.jpg", 2,
       "pictavo sheet: s.jpg: a contact sheet is written as PNG; give a name ending in .png\n"},
      // One wording for each kind of input that is not a show, whichever command reads it.
      {"play notashow.png", 1, "pictavo: notashow.png: not a show file: the file is 6 bytes long..."},
      {"web notashow.png -o site", 1, "pictavo: notashow.png: not a show file: the file is 6 bytes long..."},
      {"play fifo.exe", 1, "pictavo: fifo.exe" + fifo},
      {"web fifo.exe -o site", 1, "pictavo: fifo.exe" + fifo},
      {"play folder", 1, "pictavo: folder" + folder},
      {"web folder -o site", 1, "pictavo: folder" + folder},
      {"info folder", 1, "pictavo: folder" + folder},
      {"play missing.exe", 1, "pictavo: missing.exe: no such file\n"},
      {"web missing.exe -o site", 1, "pictavo: missing.exe: no such file\n"},
      {"stamp missing.exe", 1, "pictavo: missing.exe: no such file\n"},
      {"sheet missing.exe s.png", 1, "pictavo: missing.exe: no such file\n"},
      {"make missing.toml -o out", 1, "pictavo: missing.toml: no such file\n"},
      {"make empty.toml -o out", 1, "pictavo: empty.toml:3: slide 1, field \"image\": empty.png: the file is empty\n"},
      // Numbers are digits alone, in range.
      {render + "--size 4294967312x16", 2,
       "pictavo: --size: \"4294967312x16\" is not WIDTHxHEIGHT between 16x16 and 7680x4320\n"},
      {render + "--size 640x-480", 2, "pictavo: --size: \"640x-480\" is not WIDTHxHEIGHT..."},
      {render + "--start-time 00:00:00.-1", 2,
       "pictavo: --start-time: \"00:00:00.-1\" is not a time of day HH:MM:SS or HH:MM:SS.cc\n"},
      {render + "--start-time +1:+1:+1", 2, "pictavo: --start-time: \"+1:+1:+1\" is not a time of day..."},
      {render + "--until 1e3", 2, "pictavo: --until: \"1e3\" is not a number of seconds (0 to 1000000)\n"},
      {render + "--key-at -1", 2, "pictavo: --key-at: \"-1\" is not a number of seconds..."},
      {render + "--cycles +2", 2, "pictavo render: --cycles: \"+2\" is not a whole number; give digits alone..."},
      // Control characters come back escaped, from the command line and from a manifest.
      {"info \"$(printf 'a\\033]0;title\\007.exe')\"", 1, "pictavo: a\\x1b]0;title\\x07.exe: no such file\n"},
      {"\"$(printf 'x\\033[2J')\"", 2, "pictavo: unknown command \"x\\x1b[2J\"; the commands are demo..."},
      {"render \"$(printf 'a\\033[2J.exe')\" out.gif", 1, "pictavo: a\\x1b[2J.exe: no such file\n"},
      // A FIFO is refused without waiting for a writer.
      {"render fifo.exe out.gif", 1, "pictavo: fifo.exe" + fifo},
      {"render folder out.gif", 1, "pictavo: folder" + folder},
      {"make escape.toml -o out", 1, "pictavo: escape.toml:4: slide 1, field \"in\": unknown effect \"\\x1b[31m\"..."},
  };
  for (const Case& c : cases) {
    Result r = RunPictavo(dir, c.arguments);
    EXPECT_EQ(r.code, c.code) << c.arguments << "\n" << r.err;
    bool prefix = c.line.size() > 3 && c.line.compare(c.line.size() - 3, 3, "...") == 0;
    if (prefix)
      EXPECT_EQ(r.err.rfind(c.line.substr(0, c.line.size() - 3), 0), 0u) << c.arguments << "\n" << r.err;
    else
      EXPECT_EQ(r.err, c.line) << c.arguments;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  EXPECT_EQ(Listing(dir.path), (std::vector<std::string>{"d", "empty.png", "empty.toml", "escape.toml", "fifo.exe",
                                                         "folder", "notashow.png"}));
}

// With no arguments the help goes to standard error with the usage exit code; -v is --version.
TEST(PictavoCli, NoArgumentsIsTheHelpAndExitCode2) {
  TempDir dir;
  Result none = RunPictavo(dir, "");
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, RunPictavo(dir, "--help").out);
  Result v = RunPictavo(dir, "-v"), version = RunPictavo(dir, "--version");
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, "pictavo " PICTAVO_VERSION "\n");
  EXPECT_EQ(v.out, version.out);
}

// -o names the output wherever it is also positional, and -y replaces one that exists.
TEST(PictavoCli, DashOAndDashYForEveryCommandThatWrites) {
  TempDir dir;
  struct Case {
    std::string arguments;
    const char* output;
  } cases[] = {
      {"demo -o d", "d/GALVORN.exe"},
      {"stamp d/GALVORN.exe -o player", "player"},
      {"sheet d/GALVORN.exe -o s.png", "s.png"},
      {"extract d/GALVORN.exe -o x", "x/show.toml"},
      {"make x/show.toml -o made", "made/GALVORN.exe"},
      {"render d/GALVORN.exe -o r.gif --until 0.1 -q", "r.gif"},
  };
  for (const Case& c : cases) {
    Result first = RunPictavo(dir, c.arguments);
    ASSERT_EQ(first.code, 0) << c.arguments << "\n" << first.err;
    EXPECT_TRUE(std::filesystem::exists(dir.Path(c.output))) << c.arguments;
    Result again = RunPictavo(dir, c.arguments);
    EXPECT_EQ(again.code, 1) << c.arguments;
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << c.arguments << "\n" << again.err;
    Result forced = RunPictavo(dir, c.arguments + " -y");
    EXPECT_EQ(forced.code, 0) << c.arguments << "\n" << forced.err;
  }
}

}  // namespace

namespace {

// A file name that holds an escape sequence is listed escaped in the table, and as JSON's own
// escape in --json.
TEST(PictavoCli, ListingsShowAFileNameEscaped) {
  TempDir dir;
  ASSERT_EQ(RunPictavo(dir, "demo d").code, 0);
  WriteBytes(dir.Path("a\x1b[2J.exe"), ReadBytes(dir.Path("d/GALVORN.exe")));
  const std::string name = "\"$(printf 'a\\033[2J.exe')\"";
  Result table = RunPictavo(dir, "info " + name), json = RunPictavo(dir, "info --json " + name);
  ASSERT_EQ(table.code, 0) << table.err;
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_NE(table.out.find("a\\x1b[2J.exe"), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
  EXPECT_NE(json.out.find("a\\u001b[2J.exe"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
}

}  // namespace
