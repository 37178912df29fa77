// The child process of pictavo render and the passing on of its exit code and of signals.
#include "tools/render_command.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>

#include "authoring/show_rules.h"
#include "authoring/whole_files.h"
#include "base/child_process.h"
#include "base/private_directory.h"
#include "inspect/archive_input.h"
#include "tools/commands.h"
#include "tools/installed_files.h"
#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;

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
      .usable =
          [](const fs::path& p) {
            std::error_code ec;
            return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
          },
      .not_found =
          "cannot find the exporter pictavo-export beside pictavo, in ../exporter or in ../libexec/pictavo; "
          "name it with PICTAVO_EXPORT"};
  return FindInstalled(exporter, path, error);
}

// The exporter reads its show as a file: a show named inside an archive is written alone into
// a private directory, and the exporter is given that file instead.
static bool ShowOutOfArchive(std::vector<std::string>* args, base::PrivateDirectory* temp, std::ostream& err) {
  for (std::string& arg : *args) {
    if (arg.empty() || arg[0] == '-') continue;
    std::vector<uint8_t> bytes;
    std::string error;
    bool loose_show = ReadWholeFile(arg, kShowFileInput, &bytes, &error) && !NotAShowReason(bytes);
    if (!NamesArchiveMember(arg) && (loose_show || !inspect::IsArchiveFile(arg))) continue;
    bool in_archive = false;
    if (!ReadShowInput(arg, &bytes, err, &in_archive)) return false;
    if (!temp->Make(base::TemporaryRoot(), "pictavo-render", &error)) {
      Say(err, "pictavo: ", error);
      return false;
    }
    std::string file = temp->Holds(ShowLabel(arg));
    if (!WriteFileAtomically(file, bytes, 0600, &error)) {
      Say(err, "pictavo: ", error);
      return false;
    }
    arg = file;
    return true;
  }
  return true;
}

int RunRender(const std::vector<std::string>& given, std::ostream& err) {
  std::string exporter, error;
  if (!FindExporter(&exporter, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<std::string> args = given;
  base::PrivateDirectory temp;
  if (!ShowOutOfArchive(&args, &temp, err)) return kExitBadInput;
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
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  base::ChildEnd end = child.Wait();
  if (end.exited) return end.code;
  Say(err, "pictavo: the exporter ", exporter, " ended by signal ", end.signal, " (", strsignal(end.signal), ")");
  return kExitBadInput;
}

}  // namespace tools
