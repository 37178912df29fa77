// The child process of pictavo render and the passing on of its exit code and of signals.
#include "tools/render_command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tools/installed_files.h"
#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

volatile pid_t g_child = -1;

// A SIGTERM or SIGHUP for pictavo is meant for the render: the exporter removes what it
// started to write. Ctrl+C reaches the exporter by itself, with the terminal's process group.
void Forward(int signal) {
  if (g_child > 0) ::kill(g_child, signal);
}

}  // namespace

Command AddRenderCommand(CLI::App& app) {
  CLI::App* render =
      app.add_subcommand("render", "Render a show to .mp4, .mkv, .webm, .gif, .apng or PNG frames (render --help)");
  render->allow_extras();
  return {render, nullptr, [](const std::vector<std::string>& args) { return RunRender(args, std::cerr); }};
}

bool FindExporter(std::string* path, std::string* error) {
  InstalledFile exporter{
      .given = "",
      .option = "",
      .variable = "PICTAVO_EXPORT",
      .absent = "no exporter there",
      .absent_detail = "",
      .beside = {"pictavo-export", fs::path("..") / "exporter" / "pictavo-export",
                 fs::path("..") / "libexec" / "pictavo" / "pictavo-export"},
      .usable = [](const fs::path& p) {
        std::error_code ec;
        return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
      },
      .not_found = "cannot find the exporter pictavo-export beside pictavo, in ../exporter or in ../libexec/pictavo; "
                   "name it with PICTAVO_EXPORT"};
  return FindInstalled(exporter, path, error);
}

int RunRender(const std::vector<std::string>& args, std::ostream& err) {
  std::string exporter, error;
  if (!FindExporter(&exporter, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<char*> argv;
  std::string name = "pictavo-export";
  argv.push_back(name.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  err.flush();
  pid_t child = ::fork();
  if (child < 0) {
    Say(err, "pictavo: cannot start ", exporter, ": ", std::strerror(errno));
    return kExitBadInput;
  }
  if (child == 0) {
    ::execv(exporter.c_str(), argv.data());
    std::string line = "pictavo: cannot run " + exporter + ": " + std::strerror(errno) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
    ::_exit(kExitBadInput);
  }
  g_child = child;
  struct sigaction forward {};
  forward.sa_handler = Forward;
  sigemptyset(&forward.sa_mask);
  struct sigaction old_term, old_hup, old_int;
  ::sigaction(SIGTERM, &forward, &old_term);
  ::sigaction(SIGHUP, &forward, &old_hup);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  g_child = -1;
  if (r < 0) {
    Say(err, "pictavo: lost the exporter: ", std::strerror(errno));
    return kExitBadInput;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  Say(err, "pictavo: the exporter ", exporter, " ended by signal ", WTERMSIG(status), " (", strsignal(WTERMSIG(status)),
      ")");
  return kExitBadInput;
}

}  // namespace tools
