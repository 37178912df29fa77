// The manifest's pictures and blocks are read relative to the manifest, and each counts as an
// input that no output may replace.
#include "tools/make_command.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "tools/manifest.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "tools/show_builder.h"
#include "tools/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

Command AddMakeCommand(CLI::App& app) {
  struct Arguments {
    std::string manifest, dir, player;
    bool force = false;
  };
  auto a = std::make_shared<Arguments>();
  CLI::App* make = app.add_subcommand("make", "Build a show file and its player from a TOML manifest");
  make->add_option("MANIFEST", a->manifest, "The manifest (see pictavo extract for an example)")->required();
  make->add_option("-o,--output", a->dir, "Directory to write NAME.exe and NAME into")->required();
  AddPlayerOption(make, &a->player);
  AddForceFlag(make, &a->force);
  make->footer(
      "Each [[slides]] table needs image = \"FILE\": PNG, JPEG, GIF, BMP or WebP of any size; an\n"
      "indexed PNG of 320 x 200 is taken as drawn. Defaults: in = out = \"Interleave13\", duration = 3\n"
      "(seconds, above 0 and below 1000000), direct = false, options = \"\" (F: status byte, X: end\n"
      "after this slide), fit = \"contain\" (or cover, stretch; gravity with cover), dither = true,\n"
      "keep_indices = false. Slides joined by direct = true, or naming one palette = \"shared:NAME\",\n"
      "share one palette; colour 0 is black in every palette make chooses.");
  return {make, [a] { return RunMake(a->manifest, a->dir, a->player, a->force, std::cout, std::cerr); }, nullptr};
}

int RunMake(const std::string& manifest_path, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> text;
  if (!ReadInput(manifest_path, kManifestInput, &text, err)) return kExitBadInput;
  Manifest manifest;
  std::string error;
  if (!ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifest_path,
                     &manifest, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  fs::path base = fs::path(manifest_path).parent_path();
  std::vector<std::string> inputs{manifest_path};
  ManifestFiles files;
  // Large photographs take a moment each: on a terminal a line counts them.
  std::set<std::string> images;
  for (const ManifestSlide& slide : manifest.slides) images.insert(slide.image);
  const bool progress = &err == &std::cerr && ::isatty(STDERR_FILENO) && images.size() > 1;
  size_t read = 0;
  files.picture = [&](const std::string& name, SourcePicture* picture, std::string* why) {
    std::string path = (base / name).string();
    inputs.push_back(path);
    if (progress) err << "\rpictavo make: picture " << ++read << " of " << images.size() << "\x1b[K" << std::flush;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, kPictureFileInput, &bytes, why)) return false;
    if (bytes.empty()) {
      *why = path + ": the file is empty";
      return false;
    }
    return SourceFromFile(bytes, path, picture, why);
  };
  files.block = [&](const std::string& name, std::vector<uint8_t>* block, std::string* why) {
    std::string path = (base / name).string();
    inputs.push_back(path);
    return ReadWholeFile(path, kBlockFileInput, block, why);
  };
  std::vector<uint8_t> show;
  int line = 0;
  bool built = BuildShow(manifest, files, &show, &error, &line);
  if (progress) err << "\r\x1b[K" << std::flush;
  if (!built) {
    Say(err, "pictavo: ", manifest_path, (line ? ":" + std::to_string(line) : ""), ": ", error);
    return kExitBadInput;
  }
  // What info would say of the new show: a kept colour 0 that is not black, a direct change
  // between drawn pictures of different palettes.
  for (const ShowNote& note : InspectShow(show).notes) Say(err, "pictavo: note: ", note.message);
  return WriteShowAndPlayer(dir, manifest.name, show, player, inputs, force, out, err);
}

}  // namespace tools
