// pictavo, the companion of the Pictavo player: makes shows, stamps players, lists and
// extracts what a show holds, and draws contact sheets.
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/sdl/window_options.h"
#include "tools/commands.h"
#include "tools/command_line_docs.h"
#include "tools/render_command.h"
#include "tools/play_command.h"
#include "tools/web_site.h"

int main(int argc, char** argv) {
  CLI::App app{"pictavo " PICTAVO_VERSION ": makes, inspects and plays Pictavo slide shows.\n"
               "A show is a file NAME.exe; its player NAME reads it from the current directory."};
  app.name("pictavo");
  app.set_version_flag("--version", "pictavo " PICTAVO_VERSION);
  app.require_subcommand(1, 1);
  std::string player;
  const char* player_help =
      "The unconfigured player to stamp (default: $PICTAVO_PLAYER, else pictavo-player beside pictavo, "
      "in ../player or in ../libexec/pictavo)";
  // Every command that writes files refuses to replace one that exists, in the same words.
  bool force = false;
  const char* force_help = "Replace outputs that exist already (without it they are refused and nothing is written)";

  std::string demo_dir;
  CLI::App* demo = app.add_subcommand("demo", "Write the demo show GALVORN.exe and its player GALVORN into DIR");
  demo->add_option("DIR", demo_dir, "Directory to write into (created if missing)")->required();
  demo->add_option("--player", player, player_help);
  demo->add_flag("--force", force, force_help);

  std::string stamp_show;
  std::optional<std::string> stamp_output, stamp_name;
  CLI::App* stamp = app.add_subcommand("stamp", "Make a native player for an existing show file");
  stamp->add_option("SHOW", stamp_show, "The show file")->required();
  stamp->add_option("-o,--output", stamp_output,
                    "The player to write, or a directory for it (default: NAME beside the show file)");
  stamp->add_option("--name", stamp_name,
                    "The show's name, at most 8 characters (default: the show's name field, else the "
                    "file's base name)")
      ->type_name("NAME");
  stamp->add_option("--player", player, player_help);
  stamp->add_flag("--force", force, force_help);

  std::string info_show;
  bool info_json = false, info_check = false;
  CLI::App* info = app.add_subcommand("info", "List the slides of a show and what would stop the player");
  info->add_option("SHOW", info_show, "The show file")->required();
  info->add_flag("--json", info_json, "Write JSON instead of a table (its layout: README)");
  info->add_flag("--check", info_check, "Exit with 1 when anything would stop the player");

  std::string extract_show, extract_dir;
  CLI::App* extract = app.add_subcommand("extract", "Write every slide as an indexed PNG, and show.toml");
  extract->add_option("SHOW", extract_show, "The show file")->required();
  extract->add_option("DIR", extract_dir, "Directory to write into (created if missing)")->required();
  extract->add_flag("--force", force, force_help);

  std::string make_manifest, make_dir;
  CLI::App* make = app.add_subcommand("make", "Build a show file and its player from a TOML manifest");
  make->add_option("MANIFEST", make_manifest, "The manifest (see pictavo extract for an example)")->required();
  make->add_option("-o,--output", make_dir, "Directory to write NAME.exe and NAME into")->required();
  make->add_option("--player", player, player_help);
  make->add_flag("--force", force, force_help);
  make->footer(
      "Each [[slides]] table needs image = \"FILE\": PNG, JPEG, GIF, BMP or WebP of any size; an\n"
      "indexed PNG of 320 x 200 is taken as drawn. Defaults: in = out = \"Interleave13\", duration = 3\n"
      "(seconds, above 0 and below 1000000), direct = false, options = \"\" (F: status byte, X: end\n"
      "after this slide), fit = \"contain\" (or cover, stretch; gravity with cover), dither = true,\n"
      "keep_indices = false. Slides joined by direct = true, or naming one palette = \"shared:NAME\",\n"
      "share one palette; colour 0 is black in every palette make chooses.");

  std::string sheet_show, sheet_png;
  CLI::App* sheet = app.add_subcommand("sheet", "Draw a contact sheet of a show's slides");
  sheet->add_option("SHOW", sheet_show, "The show file")->required();
  sheet->add_option("OUT", sheet_png, "The PNG to write")->required();
  sheet->add_flag("--force", force, force_help);

  tools::WebRequest web_request;
  CLI::App* web = tools::AddWebCommand(&app, &web_request);
  web->add_flag("--force", force, force_help);

  // render's options belong to the exporter, which reads them itself; listed here for --help.
  app.add_subcommand("render", "Render a show to .mp4, .mkv, .webm, .gif, .apng or PNG frames (render --help)")
      ->allow_extras();

  tools::PlayRequest play_request;
  CLI::App* play = app.add_subcommand("play", "Play a show file where it lies, with no player left behind");
  play->add_option("SHOW", play_request.show, "The show file")->required();
  play->add_flag("--fullscreen", play_request.fullscreen, "Open the window on the whole screen");
  play->add_option("--scale", play_request.scale, "Open the window at N times 320 x 240")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxWindowScale));
  play->add_option("--name", play_request.name,
                   "The show's name, at most 8 characters (default: the show's name field, else the file's base "
                   "name)")
      ->type_name("NAME");
  play->add_option("--player", player, player_help);
  play->footer("Ends with the player's exit code: 0 after a key or the end of the show, 255 after Ctrl+Break.");

  app.footer(
      "Exit codes: 0 done, 1 bad input, 2 bad usage. pictavo SUBCOMMAND --help tells more.\n"
      "A file that exists already is replaced only with --force; a refused command writes nothing.\n"
      "Examples:\n"
      "  pictavo demo demo && pictavo play demo/GALVORN.exe\n"
      "  pictavo play OLDSHOW.EXE      (plays an old show where it lies)\n"
      "  pictavo make show.toml -o out && cd out && ./NAME\n"
      "  pictavo stamp OLDSHOW.EXE     (the native player OLDSHOW, beside an old show file)\n"
      "  pictavo extract SHOW.exe dir  (pictures and show.toml, which make rebuilds byte for byte)\n"
      "  pictavo web SHOW.exe -o site  (a web page; python3 -m http.server in site serves it)\n"
      "  pictavo render SHOW.exe show.mp4");

  // The build writes the shell completion scripts and the man page's list of commands from the
  // command line above; not in --help.
  if (argc == 3 && std::string(argv[1]) == "--write-doc") {
    std::string kind = argv[2];
    tools::CommandLineDoc doc = tools::CommandLineDocOf(app);
    for (tools::CommandDoc& command : doc.commands)
      if (command.delegated) tools::ReadHelp(tools::HelpOfCommand(command.name), &command);
    if (kind == "bash") std::cout << tools::BashCompletion(doc);
    else if (kind == "zsh") std::cout << tools::ZshCompletion(doc);
    else if (kind == "man") std::cout << tools::ManCommands(doc);
    else {
      std::cerr << "pictavo: --write-doc: bash, zsh or man, not \"" << kind << "\"\n";
      return tools::kExitUsage;
    }
    return tools::kExitOk;
  }

  // CLI11 would answer an unknown first word with "A subcommand is required", which misleads.
  if (argc > 1) {
    std::string first = argv[1];
    bool known = first == "-h" || first == "--help" || first == "--version";
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
      known = known || sub->get_name() == first;
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!known) {
      std::cerr << "pictavo: unknown command \"" << first << "\"; the commands are " << names
                << " (pictavo --help tells more)\n";
      return tools::kExitUsage;
    }
  }

  if (argc > 1 && std::string(argv[1]) == "render")
    return tools::RunRender(std::vector<std::string>(argv + 2, argv + argc), std::cerr);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? tools::kExitOk : tools::kExitUsage;
  }

  // The commands write their outputs only at the end, so a failure caught here has written nothing.
  try {
    if (*demo) return tools::RunDemo(demo_dir, player, force, std::cout, std::cerr);
    if (*stamp) return tools::RunStamp(stamp_show, stamp_output, stamp_name, player, force, std::cout, std::cerr);
    if (*info) return tools::RunInfo(info_show, info_json, info_check, std::cout, std::cerr);
    if (*extract) return tools::RunExtract(extract_show, extract_dir, force, std::cout, std::cerr);
    if (*make) return tools::RunMake(make_manifest, make_dir, player, force, std::cout, std::cerr);
    web_request.force = force;
    if (*web) return tools::RunWeb(web_request, std::cout, std::cerr);
    if (*sheet) return tools::RunSheet(sheet_show, sheet_png, force, std::cout, std::cerr);
    if (*play) {
      play_request.player = player;
      return tools::RunPlay(play_request, std::cerr);
    }
  } catch (const std::bad_alloc&) {
    std::cerr << "pictavo: out of memory\n";
    return tools::kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "pictavo: " << e.what() << "\n";
    return tools::kExitBadInput;
  }
  return tools::kExitUsage;
}
