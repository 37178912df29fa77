// The show is checked and read before anything is written; a show already in the output
// directory is left as it is, since nothing writes to a show file.
#include "tools/web_command.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "authoring/show_writer.h"
#include "tools/output_files.h"
#include "tools/player_template.h"
#include "tools/show_reader.h"
#include "tools/web_site.h"
#include "tools/messages.h"

namespace fs = std::filesystem;

namespace tools {

Command AddWebCommand(CLI::App& app) {
  auto r = std::make_shared<WebRequest>();
  CLI::App* web = app.add_subcommand("web", "Write a web page that plays a show in the browser");
  web->add_option("SHOW", r->show, "The show file");
  web->add_flag("--open", r->open, "Write the page that plays any show file dropped on it instead");
  web->add_option("-o,--output", r->dir, "Directory to write index.html, the player and the show into")->required();
  AddNameOption(web, &r->name);
  web->add_option("--web-player", r->web_player,
                  "The directory of the built web player (default: $PICTAVO_WEB_PLAYER, else beside pictavo, in "
                  "../share/pictavo/web or in ../../web/player)")
      ->type_name("DIR");
  AddForceFlag(web, &r->force);
  return {web, [r] { return RunWeb(*r, std::cout, std::cerr); }, nullptr};
}

// A page template is a few lines of HTML.
constexpr authoring::InputLimit kWebPageInput{uint64_t(1) << 20, "a web page template"};

int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err) {
  if (request.show.empty() == !request.open) {
    Say(err, "pictavo web: give either a show file or --open");
    return kExitUsage;
  }
  std::string name, error, player_dir;
  std::vector<uint8_t> show;
  std::vector<ShowProblem> problems;
  if (!request.open) {
    if (!ReadShowInput(request.show, &show, err)) return kExitBadInput;
    if (!StampName(request.show, request.name, &name, &error)) {
      Say(err, "pictavo: ", error);
      return kExitBadInput;
    }
    problems = InspectShow(show).problems;
  }
  if (!FindWebPlayer(request.web_player, &player_dir, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<uint8_t> script, wasm, page_template;
  if (!ReadInput(PathIn(player_dir, kWebPlayerScript), authoring::kPlayerFileInput, &script, err) ||
      !ReadInput(PathIn(player_dir, kWebPlayerWasm), authoring::kPlayerFileInput, &wasm, err) ||
      !ReadInput(PathIn(player_dir, request.open ? kWebOpenTemplate : kWebShowTemplate), kWebPageInput,
                 &page_template, err))
    return kExitBadInput;
  std::vector<Output> outputs;
  std::string page_text(page_template.begin(), page_template.end());
  if (!request.open) {
    std::string wasm_path = PathIn(player_dir, kWebPlayerWasm);
    if (!authoring::StampPlayerBytes(&wasm, name, &error)) {
      Say(err, "pictavo: ", wasm_path, ": not a web player that can be stamped (", error, ")");
      return kExitBadInput;
    }
    page_text = WebPage(page_text, name, name + ".exe");
    std::string show_path = PathIn(request.dir, name + ".exe");
    // The show already in its place is left as it is: nothing writes to a show file.
    if (!SamePath(show_path, request.show)) outputs.push_back({show_path, std::move(show), kPlainFileMode});
  }
  outputs.push_back({PathIn(request.dir, "index.html"), std::vector<uint8_t>(page_text.begin(), page_text.end()),
                     kPlainFileMode});
  outputs.push_back({PathIn(request.dir, kWebPlayerScript), std::move(script), kPlainFileMode});
  outputs.push_back({PathIn(request.dir, kWebPlayerWasm), std::move(wasm), kPlainFileMode});
  std::vector<std::string> inputs = {PathIn(player_dir, kWebPlayerScript), PathIn(player_dir, kWebPlayerWasm)};
  if (!request.open) inputs.push_back(request.show);
  for (const Output& output : outputs)
    if (OutputIsInput(output.path, inputs, err)) return kExitBadInput;
  MadeDirectories made;
  if (!MakeDirectory(request.dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs(outputs, request.force, err)) {
    made.Undo();
    return kExitBadInput;
  }
  if (request.open) {
    Say(out, "wrote the drop page ", PathIn(request.dir, "index.html"), " and its player");
    return kExitOk;
  }
  Say(out, "wrote the page of ", name, ".exe, ", PathIn(request.dir, "index.html"), ", and its player");
  // The page plays the show as the player would, stops included.
  for (const ShowProblem& p : problems) Say(err, "pictavo: warning: ", p.message);
  return kExitOk;
}

}  // namespace tools
