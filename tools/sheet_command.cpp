// The sheet is written even for a show that would stop the player; its problems follow as warnings.
#include "tools/sheet_command.h"

#include <cctype>
#include <filesystem>
#include <iostream>
#include <memory>

#include "inspect/contact_sheet.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "authoring/png_io.h"
#include "inspect/show_reader.h"

namespace tools {

using namespace authoring;
using namespace inspect;

Command AddSheetCommand(CLI::App& app) {
  struct Arguments {
    std::string show, png;
    bool force = false;
  };
  // Shared with the lambda, since the parser fills these fields only after this function has
  // returned.
  auto a = std::make_shared<Arguments>();
  CLI::App* sheet = app.add_subcommand("sheet", "Draw a contact sheet of a show's slides");
  sheet->add_option("SHOW", a->show, "The show file")->required();
  AddOutputArgument(sheet, "OUT", &a->png, "The PNG to write");
  AddForceFlag(sheet, &a->force);
  return {sheet, [a] { return RunSheet(a->show, a->png, a->force, std::cout, std::cerr); }, nullptr};
}

// Every check and the encoding come before WriteOutput, so a refusal or a failed encoding leaves
// the output path untouched. The result goes to out, errors and warnings to err.
int RunSheet(const std::string& show, const std::string& png, bool force, std::ostream& out, std::ostream& err) {
  // The sheet is a PNG; a name that says otherwise would hold PNG data under another type.
  std::string extension = std::filesystem::path(png).extension().string();
  // OUT.PNG is accepted too. The cast matters because tolower is undefined for the negative values
  // a plain char can have.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // A bare ".png" is refused as well: filesystem takes a leading dot as part of the name, so its
  // extension is empty.
  if (extension != ".png") {
    Say(err, "pictavo sheet: ", png, ": a contact sheet is written as PNG; give a name ending in .png");
    return kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  // This has to precede the write, or the sheet could replace the show it was drawn from.
  if (OutputIsInput(png, {show}, err)) return kExitBadInput;
  ShowInspection info = InspectShow(bytes);
  std::string title = ShowLabel(show);
  // The title's parts are joined by two blanks; without a name field the slide count follows the
  // label directly.
  if (info.name_field) title += "  " + *info.name_field;
  title += "  " + Count(info.slides.size(), "slide");
  SheetImage sheet = RenderContactSheet(bytes, title);
  std::vector<uint8_t> encoded;
  std::string error;
  if (!EncodeRgbPng(sheet.width, sheet.height, sheet.rgb, &encoded, &error)) {
    Say(err, "pictavo: ", png, ": ", error);
    return kExitBadInput;
  }
  // WriteOutput gets err for its own message, so only the exit code is added here.
  if (!WriteOutput(png, encoded, force, err)) return kExitBadInput;
  Say(out, "wrote ", png, " (", Count(info.slides.size(), "slide"), ", ", sheet.width, " x ", sheet.height, ")");
  // Problems do not change the exit code: once the sheet is written the command returns kExitOk,
  // with one warning line for each problem.
  for (const ShowProblem& p : info.problems) Say(err, "pictavo: warning: ", p.message);
  return kExitOk;
}

}  // namespace tools
