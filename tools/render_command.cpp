// The child process of pictavo render and the passing on of its exit code and of signals.
#include "tools/render_command.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "base/child_process.h"
#include "tools/commands.h"
#include "tools/installed_files.h"

namespace fs = std::filesystem;

namespace tools {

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
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  // A stop for pictavo is meant for the render: it goes on to the exporter, which removes what
  // it started to write and ends with the stop's exit code. Ctrl+C reaches the exporter by
  // itself, with the terminal's process group.
  base::ChildCommand command;
  command.program = exporter;
  command.argv = {"pictavo-export"};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  err.flush();
  base::ChildProcess child;
  if (!child.Start(command, &error)) {
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  base::ChildEnd end = child.Wait();
  if (end.exited) return end.code;
  err << "pictavo: the exporter " << exporter << " ended by signal " << end.signal << " (" << strsignal(end.signal)
      << ")\n";
  return kExitBadInput;
}

}  // namespace tools
