// The listing is the show reader's; here whether its problems decide the exit code.
#include "tools/info_command.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "platform/printable_text.h"
#include "inspect/info_listing.h"
#include "inspect/show_reader.h"

namespace tools {

using namespace authoring;
using namespace inspect;

Command AddInfoCommand(CLI::App& app) {
  struct Arguments {
    std::string show;
    bool json = false, check = false;
  };
  auto a = std::make_shared<Arguments>();
  CLI::App* info = app.add_subcommand("info", "List the slides of a show and what would stop the player");
  info->add_option("SHOW", a->show, "The show file")->required();
  info->add_flag("--json", a->json, "Write JSON instead of a table (its layout: README)");
  info->add_flag("--check", a->check, "Exit with 1 when anything would stop the player");
  return {info, [a] { return RunInfo(a->show, a->json, a->check, std::cout, std::cerr); }, nullptr};
}

int RunInfo(const std::string& show, bool json, bool check, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  // JSON escapes the file name itself; the table goes to a terminal as it is.
  out << (json ? InfoJson(ShowLabel(show), bytes) : InfoTable(PrintableText(ShowLabel(show)), bytes));
  if (!check) return kExitOk;
  ShowInspection info = InspectShow(bytes);
  bool stops = std::any_of(info.problems.begin(), info.problems.end(), [](const ShowProblem& p) { return p.reached; });
  return stops ? kExitBadInput : kExitOk;
}

}  // namespace tools
