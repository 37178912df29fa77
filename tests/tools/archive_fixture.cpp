// The archivers are run as a user would run them; Python stands in for zip and tar, so that the
// tests need no other program for the two commonest kinds.
#include "tests/tools/archive_fixture.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "tools/exit_codes.h"
#include "tools/info_command.h"

namespace fs = std::filesystem;

namespace archive_test {

using namespace tools_test;

// Python and Pack build their command lines with Quoted and run them here; the archives are then
// read in this process by Info or in a child by RunPictavo. A failed assertion leaves this
// function alone, so the caller still goes on to its next step.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. Empty text becomes '' and stays an argument.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Python(const std::string& program, const std::vector<std::string>& arguments) {
  std::string command = "python3 -c " + Quoted(program);
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  Shell(command);
}

// out must be an absolute path for 7z and lha, which run after a change into dir.
void Pack(const std::string& dir, const std::string& out, const std::string& kind) {
  // zipfile dates a member by the file's time stamp, as zip does.
  const std::string zip =
      "import os,sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
      "for r,_,fs in os.walk(sys.argv[1]):\n"
      " for f in sorted(fs): p=os.path.join(r,f); z.write(p,os.path.relpath(p,sys.argv[1]))\n"
      "z.close()\n";
  const std::string tar =
      "import sys,tarfile\n"
      "t=tarfile.open(sys.argv[2],'w:gz')\n"
      "t.add(sys.argv[1],arcname='.')\n"
      "t.close()\n";
  if (kind == "zip") Python(zip, {dir, out});
  if (kind == "tar") Python(tar, {dir, out});
  if (kind == "7z") Shell("cd " + Quoted(dir) + " && 7z a -bd " + Quoted(out) + " . > /dev/null");
  if (kind == "iso") Shell("xorriso -as mkisofs -J -R -o " + Quoted(out) + " " + Quoted(dir) + " 2> /dev/null");
  if (kind == "lha") Shell("cd " + Quoted(dir) + " && lha a " + Quoted(out) + " . > /dev/null");
  // An unknown kind runs no command and is caught here, unless out was there before.
  ASSERT_TRUE(fs::is_regular_file(out)) << kind << " made no " << out;
}

// The date is set after the writing, which would otherwise put the present time back.
void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  WriteBytes(path, bytes);
  utimbuf times{time_t(kStagedTime), time_t(kStagedTime)};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// Show(1) holds entries 1 and 2, Show(2) entries 2 and 3.
std::vector<uint8_t> Show(int first) {
  return authoring::BuildShowFile({FixtureEntry(first), FixtureEntry(first + 1)});
}

Said Info(const std::string& path, bool json) {
  std::ostringstream out, err;
  int code = tools::RunInfo(path, json, false, out, err);
  return {code, out.str(), err.str()};
}

namespace {

Ran RunChild(const std::string& scratch_dir, const std::vector<std::string>& arguments) {
  const char* build = std::getenv("PICTAVO_BUILD_DIR");
  const std::string program = std::string(build ? build : ".") + "/tools/pictavo";
  const std::string out_path = scratch_dir + "/stdout.txt", err_path = scratch_dir + "/stderr.txt";
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    // The limit outlives execv: SIGXCPU comes after 120 seconds of processor time, SIGKILL at 130.
    // A child ended by a signal is reported as code -1.
    rlimit cpu{120, 130};
    setrlimit(RLIMIT_CPU, &cpu);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // wait4 gives the usage of this one child, so earlier and larger children do not count.
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::vector<uint8_t> out = ReadBytes(out_path), err = ReadBytes(err_path);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(out.begin(), out.end()),
          std::string(err.begin(), err.end()), usage.ru_maxrss};
}

}  // namespace

Ran RunPictavo(const std::string& scratch_dir, const std::vector<std::string>& arguments) {
  // Measured once per process, at the first call. It must come before the real run, since both
  // write the same stdout.txt and stderr.txt.
  static const long idle = RunChild(scratch_dir, {"--version"}).held_kilobytes;
  Ran ran = RunChild(scratch_dir, arguments);
  ran.held_kilobytes -= idle;
  return ran;
}

// Child processes inherit the zone, so the Python that packs a ZIP writes UTC times too.
void UseUtc() {
  setenv("TZ", "UTC", 1);
  tzset();
}

}  // namespace archive_test
