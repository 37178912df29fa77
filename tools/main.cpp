// pictavo, the companion of the Pictavo player: makes shows, stamps players, lists and
// extracts what a show holds, draws contact sheets, plays, renders and publishes shows. Each
// command puts its own options on the command line; here is only their list and the running.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "base/standard_descriptors.h"
#include "base/stops.h"
#include "tools/command_line_docs.h"
#include "tools/commands.h"
#include "tools/demo_command.h"
#include "tools/extract_command.h"
#include "tools/gallery_command.h"
#include "tools/info_command.h"
#include "tools/make_command.h"
#include "tools/messages.h"
#include "tools/play_command.h"
#include "tools/render_command.h"
#include "tools/scan_command.h"
#include "tools/sheet_command.h"
#include "tools/stamp_command.h"
#include "tools/studio_command.h"
#include "tools/thumbnail_command.h"
#include "tools/web_command.h"

namespace {

void Describe(CLI::App& app) {
  app.name("pictavo");
  app.set_version_flag("-v,--version", "pictavo " PICTAVO_VERSION);
  app.require_subcommand(1, 1);
  app.footer(
      "Exit codes: 0 done, 1 bad input, 2 bad usage. pictavo SUBCOMMAND --help tells more.\n"
      "A file that exists already is replaced only with -y/--force; a refused command writes nothing.\n"
      "Examples:\n"
      "  pictavo demo demo && pictavo play demo/GALVORN.exe\n"
      "  pictavo play OLDSHOW.EXE      (plays an old show where it lies)\n"
      "  pictavo make show.toml -o out && cd out && ./NAME\n"
      "  pictavo stamp OLDSHOW.EXE     (the native player OLDSHOW, beside an old show file)\n"
      "  pictavo extract SHOW.exe dir  (pictures and show.toml, which make rebuilds byte for byte)\n"
      "  pictavo web SHOW.exe -o site  (a web page; python3 -m http.server in site serves it)\n"
      "  pictavo render SHOW.exe show.mp4");
}

// The build writes the shell completion scripts and the man page's list of commands from the
// command line; not in --help.
int WriteDoc(CLI::App& app, const std::string& kind) {
  tools::CommandLineDoc doc = tools::CommandLineDocOf(app);
  for (tools::CommandDoc& command : doc.commands)
    if (command.delegated) tools::ReadHelp(tools::HelpOfCommand(command.name), &command);
  if (kind == "bash")
    std::cout << tools::BashCompletion(doc);
  else if (kind == "zsh")
    std::cout << tools::ZshCompletion(doc);
  else if (kind == "man")
    std::cout << tools::ManCommands(doc);
  else {
    tools::Say(std::cerr, "pictavo: --write-doc: bash, zsh or man, not \"", kind, "\"");
    return tools::kExitUsage;
  }
  return tools::kExitOk;
}

// CLI11 would answer an unknown first word with "A subcommand is required", which misleads.
bool KnownFirstWord(const std::string& first, const std::vector<tools::Command>& commands) {
  bool known = first == "-h" || first == "--help" || first == "-v" || first == "--version";
  std::string names;
  for (const tools::Command& command : commands) {
    known = known || command.app->get_name() == first;
    names += (names.empty() ? "" : ", ") + command.app->get_name();
  }
  if (!known)
    tools::Say(std::cerr, "pictavo: unknown command \"", first, "\"; the commands are ", names,
               " (pictavo --help tells more)");
  return known;
}

// Help and the version as CLI11 writes them; anything else it refuses in one line that names the
// command, like every other message of pictavo.
int ParseFailure(CLI::App& app, const CLI::ParseError& e, int argc, char** argv) {
  if (e.get_exit_code() == 0) return app.exit(e) == 0 ? tools::kExitOk : tools::kExitUsage;
  std::string command = "pictavo";
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    if (argc > 1 && sub->get_name() == argv[1]) command += " " + sub->get_name();
  tools::Say(std::cerr, command, ": ", e.what(), " (", command, " --help tells more)");
  return tools::kExitUsage;
}

// The commands write their outputs only at the end, so a failure caught here has written nothing.
int Run(const tools::Command& command) {
  try {
    return command.run();
  } catch (const std::bad_alloc&) {
    tools::Say(std::cerr, "pictavo: out of memory");
  } catch (const std::exception& e) {
    tools::Say(std::cerr, "pictavo: ", e.what());
  }
  return tools::kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  base::OpenClosedStandardDescriptors();
  base::WatchStops();
  CLI::App app{"pictavo " PICTAVO_VERSION
               ": makes, inspects and plays Pictavo slide shows.\n"
               "A show is a file NAME.exe; its player NAME reads it from the current directory."};
  const std::vector<tools::Command> commands = {
      tools::AddDemoCommand(app),      tools::AddStampCommand(app),  tools::AddInfoCommand(app),
      tools::AddExtractCommand(app),   tools::AddMakeCommand(app),   tools::AddSheetCommand(app),
      tools::AddWebCommand(app),       tools::AddRenderCommand(app), tools::AddPlayCommand(app),
      tools::AddThumbnailCommand(app), tools::AddScanCommand(app),   tools::AddGalleryCommand(app),
      tools::AddStudioCommand(app),
  };
  // After the commands, whose footers would otherwise start as a copy of this one.
  Describe(app);

  if (argc == 3 && std::string(argv[1]) == "--write-doc") return WriteDoc(app, argv[2]);
  if (argc < 2) {
    std::cerr << app.help();
    return tools::kExitUsage;
  }
  if (!KnownFirstWord(argv[1], commands)) return tools::kExitUsage;
  for (const tools::Command& command : commands)
    if (command.delegate && command.app->get_name() == argv[1])
      return command.delegate(std::vector<std::string>(argv + 2, argv + argc));

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return ParseFailure(app, e, argc, argv);
  }
  for (const tools::Command& command : commands)
    if (*command.app && command.run) return Run(command);
  return tools::kExitUsage;
}
