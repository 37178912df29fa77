// The demo show is drawn by code, so it needs no files beside the player template.
#include "tools/demo_command.h"

#include <iostream>
#include <memory>

#include "authoring/demo_show.h"
#include "tools/messages.h"

namespace tools {

using namespace authoring;

// Registers the demo subcommand. When it runs, the show is built in memory and passed to
// WriteShowAndPlayer, so a failed build leaves the directory untouched. CLI11 keeps the addresses
// of the argument fields until the line is parsed, so the callback's shared pointer keeps them
// alive after this function returns.
Command AddDemoCommand(CLI::App& app) {
  struct Arguments {
    std::string dir, player;
    bool force = false;
  };
  auto a = std::make_shared<Arguments>();
  CLI::App* demo = app.add_subcommand("demo", "Write the demo show GALVORN.exe and its player GALVORN into DIR");
  AddOutputArgument(demo, "DIR", &a->dir, "Directory to write into (created if missing)");
  AddPlayerOption(demo, &a->player);
  AddForceFlag(demo, &a->force);
  return {demo, [a] { return RunDemo(a->dir, a->player, a->force, std::cout, std::cerr); }, nullptr};
}

int RunDemo(const std::string& dir, const std::string& player, bool force, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> show;
  std::string error;
  if (!BuildDemoShowFile(&show, &error)) {
    Say(err, "pictavo: the demo: ", error);
    return kExitBadInput;
  }
  // The input list is empty because no file went into the show.
  return WriteShowAndPlayer(dir, kDemoName, show, player, {}, force, out, err);
}

}  // namespace tools
