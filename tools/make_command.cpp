// The manifest's pictures and blocks are read relative to the manifest, and each counts as an
// input that no output may replace.
#include "tools/make_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/folder_show.h"
#include "authoring/manifest.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "authoring/show_builder.h"
#include "inspect/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;
using namespace inspect;

// Puts the make subcommand on the command line and builds a show from a manifest. Parsing fills
// one shared block of arguments, which the returned closure reads when the command runs. RunMake
// goes from manifest text to parsed manifest to finished show bytes, and each step that fails ends
// it with kExitBadInput. The output files come last, through WriteShowAndPlayer, which is reached
// only with a complete show.
Command AddMakeCommand(CLI::App& app) {
  struct Arguments {
    MakeRequest request;
    std::string player;
    bool force = false;
  };
  // Shared because CLI11 keeps references to these fields and fills them after this function has
  // returned; the closure's copy of the pointer keeps them alive until then.
  auto a = std::make_shared<Arguments>();
  MakeRequest& r = a->request;
  CLI::App* make = app.add_subcommand(
      "make", "Build a show file and its player from a TOML manifest, or from pictures and folders of them");
  make->add_option("MANIFEST_OR_PICTURES", r.inputs,
                   "The manifest (see pictavo extract for an example), or pictures and folders whose pictures "
                   "become the slides in name order")
      ->required();
  make->add_option("-o,--output", r.dir, "Directory to write NAME.exe and NAME (for pictures NAME.toml too) into")
      ->required();
  make->add_option("--name", r.name, "The show's name, at most 8 characters (pictures only)")->type_name("NAME");
  make->add_option("--duration", r.duration, "Seconds each slide is shown (pictures only; default 3)")->type_name("S");
  make->add_option("--effect", r.effect,
                   "Every slide's effect, or cycle (each in turn) or random (pictures only; default Interleave13)")
      ->type_name("NAME|cycle|random");
  // The range starts at 1, so an explicit 0 is refused here, although RunMake takes 0 as one
  // thread per core.
  make->add_option("-j,--jobs", r.threads, "Pictures decoded and quantised at once (default: one a core)")
      ->type_name("N")
      ->check(WholeNumber())
      ->check(CLI::Range(1, 1024));
  AddPlayerOption(make, &a->player);
  AddForceFlag(make, &a->force);
  make->footer(
      "Each [[slides]] table needs image = \"FILE\": PNG, JPEG, GIF, BMP or WebP of any size; an\n"
      "indexed PNG of 320 x 200 is taken as drawn. Defaults: in = out = \"Interleave13\", duration = 3\n"
      "(seconds, above 0 and below 1000000), direct = false, options = \"\" (F: status byte, X: end\n"
      "after this slide), fit = \"contain\" (or cover, stretch; gravity with cover), dither = true,\n"
      "keep_indices = false. Slides joined by direct = true, or naming one palette = \"shared:NAME\",\n"
      "share one palette; colour 0 is black in every palette make chooses.\n"
      "Given pictures and folders instead, make writes NAME.toml beside the show: the manifest it\n"
      "used, which makes the same show again after any edit.");
  return {make, [a] { return RunMakeCommand(a->request, a->player, a->force, std::cout, std::cerr); }, nullptr};
}

int RunMake(const std::string& manifest_path, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err, unsigned threads) {
  std::vector<uint8_t> text;
  if (!ReadInput(manifest_path, kManifestInput, &text, err)) return kExitBadInput;
  Manifest manifest;
  std::string error;
  // The view carries its length because the bytes read from the file have no NUL at their end.
  if (!ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifest_path,
                     &manifest, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  // For shows/a.toml the base is shows; for a bare a.toml it is empty.
  fs::path base = fs::path(manifest_path).parent_path();
  std::vector<std::string> inputs{manifest_path};
  ManifestFiles files = DiskFiles(base.string(), &inputs);
  files.threads = threads;
  // Large photographs take a moment each: on a terminal a bar shows how far make is.
  const bool progress = &err == &std::cerr && ::isatty(STDERR_FILENO) && manifest.slides.size() > 1;
  // Only for the process's own stderr on a terminal and more than one slide, so a redirected run
  // or another stream gets no control sequences.
  if (progress) files.progress = ProgressBar(err);
  std::vector<uint8_t> show;
  int line = 0;
  bool built = BuildShow(manifest, files, &show, &error, &line);
  // Returns to the line's start and clears it, on failure too, so that the next message does not
  // land behind the bar. It bypasses Say, which would escape the sequence.
  if (progress) err << "\r\x1b[K" << std::flush;
  if (!built) {
    Say(err, "pictavo: ", manifest_path, (line ? ":" + std::to_string(line) : ""), ": ", error);
    return kExitBadInput;
  }
  // What info would say of the new show: a kept colour 0 that is not black, a direct change
  // between drawn pictures of different palettes.
  for (const ShowNote& note : InspectShow(show).notes) Say(err, "pictavo: note: ", note.message);
  // Notes do not affect the exit code, which from here is whatever the writing returns.
  return WriteShowAndPlayer(dir, manifest.name, show, player, inputs, force, out, err);
}

}  // namespace tools
