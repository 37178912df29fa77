// The pictures and the manifest are written together or not at all.
#include "tools/extract_command.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "authoring/manifest.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "inspect/show_extract.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;
using namespace inspect;

// Registers the extract subcommand and runs it: the show is read and taken apart in memory, the
// manifest is added to its pictures as one more file, and the whole set is written in one call.
// Every check on the show and on the output paths comes before the directory is made.
Command AddExtractCommand(CLI::App& app) {
  struct Arguments {
    std::string show, dir;
    bool force = false;
  };
  auto a = std::make_shared<Arguments>();
  CLI::App* extract = app.add_subcommand("extract", "Write every slide as an indexed PNG, and show.toml");
  extract->add_option("SHOW", a->show, "The show file")->required();
  AddOutputArgument(extract, "DIR", &a->dir, "Directory to write into (created if missing)");
  AddForceFlag(extract, &a->force);
  return {extract, [a] { return RunExtract(a->show, a->dir, a->force, std::cout, std::cerr); }, nullptr};
}

int RunExtract(const std::string& show, const std::string& dir, bool force, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  ExtractedShow extracted;
  std::string error;
  if (!ExtractShow(bytes, fs::path(show).stem().string(), &extracted, &error)) {
    Say(err, "pictavo: ", show, ": ", error);
    return kExitBadInput;
  }
  for (const std::string& note : extracted.notes) Say(err, "pictavo: note: ", note);
  // A copy, so that moving the bytes out below leaves extracted whole for the closing message.
  std::vector<ExtractedFile> files = extracted.files;
  std::string text = FormatManifest(extracted.manifest);
  files.push_back({"show.toml", std::vector<uint8_t>(text.begin(), text.end())});
  std::vector<Output> outputs;
  for (ExtractedFile& f : files) {
    // No output may be the show itself, and force does not lift this. One clash refuses the whole
    // run.
    if (OutputIsInput(PathIn(dir, f.name), {show}, err)) return kExitBadInput;
    outputs.push_back({PathIn(dir, f.name), std::move(f.bytes), kPlainFileMode});
  }
  MadeDirectories made;
  if (!MakeDirectory(dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs(outputs, force, err)) {
    // A refused or failed write also takes back the directories made for it just above.
    made.Undo();
    return kExitBadInput;
  }
  Say(out, "wrote ", Count(extracted.manifest.slides.size(), "slide"), " and ", PathIn(dir, "show.toml"));
  return kExitOk;
}

}  // namespace tools
