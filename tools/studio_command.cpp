// pictavo studio on the command line: the folder is checked and taken, the address printed and
// opened in the browser, and the studio serves until Ctrl+C or until no page has been open for
// a while.
#include "tools/studio_command.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "authoring/manifest.h"
#include "authoring/whole_files.h"
#include "base/child_process.h"
#include "base/stops.h"
#include "tools/installed_files.h"
#include "tools/messages.h"
#include "tools/studio/studio_server.h"
#include "tools/studio/studio_show.h"
#include "tools/web_site.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

struct StudioArguments {
  std::string dir = ".";
  std::string output;
  int port = 0;
  bool no_browser = false;
  bool force = false;
};

// A show.toml the studio could not read is named now, in make's words, not in the page later.
bool SavedShowReadable(const std::string& dir, std::ostream& err) {
  const std::string path = (fs::path(dir) / studio::kManifestName).string();
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  std::vector<uint8_t> text;
  std::string why;
  authoring::Manifest manifest;
  if (!authoring::ReadWholeFile(path, authoring::kManifestInput, &text, &why) ||
      !authoring::ParseManifest(std::string(text.begin(), text.end()), path, &manifest, &why)) {
    Say(err, "pictavo: ", why);
    return false;
  }
  return true;
}

// The program of that name in a directory of PATH; empty when there is none.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(at, end - at);
    const std::string candidate = (dir.empty() ? fs::path(".") : fs::path(dir)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// The browser is opened beside the studio, in a session of its own, so that the Ctrl+C that
// ends the studio does not reach the browser xdg-open starts; xdg-open may wait for it.
void OpenBrowser(const std::string& address, std::ostream& err) {
  const std::string program = OnPath("xdg-open");
  if (program.empty()) {
    Say(err, "pictavo studio: xdg-open is not installed; open the address above in a browser");
    return;
  }
  std::thread([program, address, &err] {
    std::vector<std::string> argv{program, address};
    // Made before the fork: the copy of a process with threads may not allocate.
    std::vector<char*> args{argv[0].data(), argv[1].data(), nullptr};
    base::ChildProcess child;
    std::string error;
    auto body = [&args]() -> int {
      ::setsid();
      ::execv(args[0], args.data());
      return 127;
    };
    if (!child.Fork(body, base::ChildOnStop::Kill, &error)) {
      Say(err, "pictavo studio: ", error, "; open the address above in a browser");
      return;
    }
    base::ChildEnd end = child.Wait();
    if (end.ShellCode() != 0)
      Say(err, "pictavo studio: xdg-open could not open a browser (code ", end.ShellCode(),
          "); open the address above in one");
  }).detach();
}

int RunStudio(const StudioArguments& a, std::ostream& err) {
  studio::StudioOptions options;
  options.dir = a.dir;
  options.output = a.output;
  options.port = a.port;
  options.force = a.force;
  std::string error;
  std::error_code ec;
  if (!fs::is_directory(a.dir, ec)) {
    Say(err, "pictavo studio: ", a.dir, ": no such folder");
    return kExitBadInput;
  }
  if (!SavedShowReadable(a.dir, err)) return kExitBadInput;
  if (!FindStudioPage(&options.page, &error)) {
    Say(err, "pictavo studio: ", error);
    return kExitBadInput;
  }
  // Told once the studio runs, so that a refusal stays one line.
  std::string no_web_player;
  if (!FindWebPlayer("", &options.web_player, &no_web_player)) options.web_player.clear();
  options.program = fs::read_symlink("/proc/self/exe", ec).string();
  studio::Studio server;
  if (!server.Start(options, &error)) {
    Say(err, "pictavo studio: ", error);
    return kExitBadInput;
  }
  base::SetStopLine("pictavo studio: stopped; show.toml holds what was last saved");
  Say(err, "pictavo studio: ", fs::absolute(a.dir).lexically_normal().string(), " at ", server.Address());
  Say(err, "pictavo studio: Ctrl+C ends it; so does closing the last page for 30 s");
  if (!no_web_player.empty()) Say(err, "pictavo studio: note: ", no_web_player, "; the page has no preview without it");
  if (!a.no_browser) OpenBrowser(server.Address(), err);
  if (server.Run()) Say(err, "pictavo studio: no page has been open for 30 s; stopped");
  return kExitOk;
}

}  // namespace

bool FindStudioPage(std::string* dir, std::string* error) {
  InstalledFile page{
      .given = "",
      .option = "",
      .variable = "PICTAVO_STUDIO_PAGE",
      .absent = "no studio page there",
      .absent_detail = "index.html",
      .beside = {"studio", fs::path("..") / "share" / "pictavo" / "studio"},
      .usable =
          [](const fs::path& p) {
            std::error_code ec;
            return fs::is_regular_file(p / "index.html", ec);
          },
      .not_found =
          "cannot find the studio's page (index.html) in studio beside pictavo or in ../share/pictavo/studio; "
          "name its directory with PICTAVO_STUDIO_PAGE"};
  return FindInstalled(page, dir, error);
}

Command AddStudioCommand(CLI::App& app) {
  auto a = std::make_shared<StudioArguments>();
  CLI::App* studio = app.add_subcommand("studio", "Make or edit the show in a folder in the browser");
  studio->add_option("DIR", a->dir,
                     "The show's folder: its show.toml and pictures (default: the current directory; a folder "
                     "without show.toml starts as the show of its pictures, or as a new show)");
  studio->add_option("--port", a->port, "The port on 127.0.0.1 (default: a free one)")
      ->type_name("N")
      ->check(WholeNumber())
      ->check(CLI::Range(1, 65535));
  studio->add_flag("--no-browser", a->no_browser, "Only print the address; do not open a browser");
  studio->add_option("--output", a->output, "Where Save builds NAME.exe and its player (default: DIR)")
      ->type_name("DIR");
  AddForceFlag(studio, &a->force);
  studio->footer(
      "The studio serves a page on 127.0.0.1 only, to the browser that opened the printed address with its\n"
      "token. Save writes DIR/show.toml (as pictavo extract lays it out) and builds NAME.exe and NAME;\n"
      "Save and Export replace only files this folder's studio made itself (noted in a hidden file in DIR),\n"
      "never an original show or video of that name, unless given --force. Unsaved work is kept in\n"
      "DIR/show.toml~, offered again at the next start. Pictures added in the page are copied into\n"
      "DIR/pictures. One studio a folder. It ends on Ctrl+C, or 30 s after the last page was closed.");
  return {studio, [a] { return RunStudio(*a, std::cerr); }, nullptr};
}

}  // namespace tools
