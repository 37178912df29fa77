// The show is read before anything is written, for its name field at least, and is never written.
#include "tools/stamp_command.h"

#include <strings.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/messages.h"
#include "tools/output_files.h"
#include "tools/player_template.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;

// Registers the stamp subcommand and carries it out. The parsed options land in one shared struct,
// which the returned callback passes to RunStamp. That reads the show, settles the name and the
// player template, picks the target path and only then stamps and writes; a step that fails ends
// the run with kExitBadInput.
Command AddStampCommand(CLI::App& app) {
  struct Arguments {
    std::string show, player;
    std::optional<std::string> output, name;
    bool force = false;
  };
  // The parser fills these fields through their addresses after this function has returned, so
  // they live on the heap and the copy of the pointer in run keeps them alive.
  auto a = std::make_shared<Arguments>();
  CLI::App* stamp = app.add_subcommand("stamp", "Make a native player for an existing show file");
  stamp->add_option("SHOW", a->show, "The show file")->required();
  stamp->add_option("-o,--output", a->output,
                    "The player to write, or a directory for it (default: NAME beside the show file)");
  AddNameOption(stamp, &a->name);
  AddPlayerOption(stamp, &a->player);
  AddForceFlag(stamp, &a->force);
  auto run = [a] { return RunStamp(a->show, a->output, a->name, a->player, a->force, std::cout, std::cerr); };
  return {stamp, run, nullptr};
}

int RunStamp(const std::string& show, const std::optional<std::string>& output, const std::optional<std::string>& name,
             const std::string& player, bool force, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  std::string stamp_name, error, player_template;
  if (!StampName(show, name, &stamp_name, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  if (!FindPlayerTemplate(player, &player_template, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::string target;
  // An error from is_directory counts as no directory, so an output path that does not exist yet
  // is taken as the player's own file name.
  if (!output)
    target = PathIn(fs::path(show).parent_path().string(), stamp_name);
  else if (fs::is_directory(*output, ec))
    target = PathIn(*output, stamp_name);
  else
    target = *output;
  // force is not passed here: it does not lift this check of the target against the show and the
  // template.
  if (OutputIsInput(target, {show, player_template}, err)) return kExitBadInput;
  std::vector<uint8_t> stamped;
  if (!StampedPlayer(player_template, stamp_name, &stamped, err)) return kExitBadInput;
  if (!WriteOutputs({{target, std::move(stamped), kProgramFileMode}}, force, err)) return kExitBadInput;
  Say(out, "wrote ", target, ", the player of ", stamp_name, ".exe");
  std::string wanted = stamp_name + ".exe", actual = fs::path(show).filename().string();
  // Case is ignored: for the name SHOW a file show.exe passes silently, while demo.exe brings the
  // note. The exit code stays kExitOk either way.
  if (::strcasecmp(wanted.c_str(), actual.c_str()) != 0)
    Say(err, "pictavo: note: the player reads its show from ", wanted, " in the directory it is started from; ",
        "copy or rename ", actual, " to that name");
  return kExitOk;
}

}  // namespace tools
