// pictavo web on the command line; the pages themselves are made in tools/web_site.
#include "tools/web_command.h"

#include <iostream>
#include <memory>

#include "tools/web_site.h"

namespace tools {

using namespace authoring;

// The options bind to the fields of one WebRequest that the parser fills after this function has
// returned, so the request lives in a shared_ptr. The run callback holds its own copy of that
// pointer and reads the fields only when the command runs.
Command AddWebCommand(CLI::App& app) {
  auto request = std::make_shared<WebRequest>();
  CLI::App* web = app.add_subcommand("web", "Write a web page that plays shows in the browser");
  // SHOW is not marked required because --drop goes without it. The parser accepts both or
  // neither; CheckRequest in tools/web_site turns those down with the usage exit code.
  web->add_option("SHOW", request->shows, "The show files: one fills the page, several stand one below the other");
  web->add_flag("--drop,--open", request->drop, "Write the page that plays any show file dropped on it instead");
  web->add_flag("--single-file", request->single_file,
                "Write one index.html that carries the player and the shows, which plays when opened from disk");
  web->add_option("-o,--output", request->dir, "Directory to write index.html, the player and the shows into")
      ->required();
  AddNameOption(web, &request->name);
  web->add_option("--web-player", request->web_player,
                  "The directory of the built web player (default: $PICTAVO_WEB_PLAYER, else beside pictavo, in "
                  "../share/pictavo/web or in ../../web/player)")
      ->type_name("DIR");
  AddForceFlag(web, &request->force);
  return {web, [request] { return RunWeb(*request, std::cout, std::cerr); }, nullptr};
}

}  // namespace tools
