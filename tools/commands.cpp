// Every command checks all of its input before it writes anything, writes each output through a
// temporary file and a rename, refuses an output that is one of its inputs, and replaces a file
// that exists already only when given force.
#include "tools/commands.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "authoring/show_writer.h"
#include "tools/contact_sheet.h"
#include "tools/demo_show.h"
#include "tools/info_listing.h"
#include "tools/manifest.h"
#include "tools/output_files.h"
#include "tools/player_template.h"
#include "tools/png_io.h"
#include "tools/show_builder.h"
#include "tools/show_extract.h"
#include "tools/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

// The show file and its stamped player, side by side in dir.
int WriteShowAndPlayer(const std::string& dir, const std::string& name, const std::vector<uint8_t>& show,
                       const std::string& player, const std::vector<std::string>& inputs, bool force,
                       std::ostream& out, std::ostream& err, std::vector<Output> extra) {
  std::string player_template, error;
  if (!FindPlayerTemplate(player, &player_template, &error)) {
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  std::vector<uint8_t> stamped;
  if (!StampedPlayer(player_template, name, &stamped, err)) return kExitBadInput;
  std::string show_path = PathIn(dir, name + ".exe"), player_path = PathIn(dir, name);
  std::vector<std::string> all_inputs = inputs;
  all_inputs.push_back(player_template);
  if (OutputIsInput(show_path, all_inputs, err) || OutputIsInput(player_path, all_inputs, err)) return kExitBadInput;
  for (const Output& o : extra)
    if (OutputIsInput(o.path, all_inputs, err)) return kExitBadInput;
  MadeDirectories made;
  if (!MakeDirectory(dir, &made, err)) return kExitBadInput;
  std::vector<Output> outputs{{show_path, show, kPlainFileMode}, {player_path, std::move(stamped), kProgramFileMode}};
  for (Output& o : extra) outputs.push_back(std::move(o));
  if (!WriteOutputs(outputs, force, err)) {
    made.Undo();
    return kExitBadInput;
  }
  out << "wrote " << show_path << " (" << show.size() << " bytes) and its player " << player_path << "\n";
  return kExitOk;
}

namespace {

std::string Count(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string ShowLabel(const std::string& path) { return fs::path(path).filename().string(); }

// A show file, or one line saying why the file is none.
bool ReadShowInput(const std::string& path, std::vector<uint8_t>* bytes, std::ostream& err) {
  if (!ReadInput(path, authoring::kShowFileInput, bytes, err)) return false;
  if (std::optional<std::string> why = NotAShowReason(*bytes)) {
    err << "pictavo: " << path << ": not a show file: " << *why << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunDemo(const std::string& dir, const std::string& player, bool force, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> show;
  std::string error;
  if (!BuildDemoShowFile(&show, &error)) {
    err << "pictavo: the demo: " << error << "\n";
    return kExitBadInput;
  }
  return WriteShowAndPlayer(dir, kDemoName, show, player, {}, force, out, err);
}

int RunStamp(const std::string& show, const std::optional<std::string>& output, const std::optional<std::string>& name,
             const std::string& player, bool force, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::exists(show, ec)) {
    err << "pictavo: " << show << ": no such show file\n";
    return kExitBadInput;
  }
  // The show is read (for its name field, at least) before anything is written.
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  std::string stamp_name, error, player_template;
  if (!StampName(show, name, &stamp_name, &error)) {
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  if (!FindPlayerTemplate(player, &player_template, &error)) {
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  std::string target;
  if (!output) target = PathIn(fs::path(show).parent_path().string(), stamp_name);
  else if (fs::is_directory(*output, ec)) target = PathIn(*output, stamp_name);
  else target = *output;
  if (OutputIsInput(target, {show, player_template}, err)) return kExitBadInput;
  std::vector<uint8_t> stamped;
  if (!StampedPlayer(player_template, stamp_name, &stamped, err)) return kExitBadInput;
  if (!WriteOutputs({{target, std::move(stamped), kProgramFileMode}}, force, err)) return kExitBadInput;
  out << "wrote " << target << ", the player of " << stamp_name << ".exe\n";
  std::string wanted = stamp_name + ".exe", actual = fs::path(show).filename().string();
  if (::strcasecmp(wanted.c_str(), actual.c_str()) != 0)
    err << "pictavo: note: the player reads its show from " << wanted << " in the directory it is started from; "
        << "copy or rename " << actual << " to that name\n";
  return kExitOk;
}

int RunInfo(const std::string& show, bool json, bool check, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  out << (json ? InfoJson(ShowLabel(show), bytes) : InfoTable(ShowLabel(show), bytes));
  if (!check) return kExitOk;
  ShowInspection info = InspectShow(bytes);
  bool stops = std::any_of(info.problems.begin(), info.problems.end(), [](const ShowProblem& p) { return p.reached; });
  return stops ? kExitBadInput : kExitOk;
}

int RunExtract(const std::string& show, const std::string& dir, bool force, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  ExtractedShow extracted;
  std::string error;
  if (!ExtractShow(bytes, fs::path(show).stem().string(), &extracted, &error)) {
    err << "pictavo: " << show << ": " << error << "\n";
    return kExitBadInput;
  }
  for (const std::string& note : extracted.notes) err << "pictavo: note: " << note << "\n";
  std::vector<ExtractedFile> files = extracted.files;
  std::string text = FormatManifest(extracted.manifest);
  files.push_back({"show.toml", std::vector<uint8_t>(text.begin(), text.end())});
  std::vector<Output> outputs;
  for (ExtractedFile& f : files) {
    if (OutputIsInput(PathIn(dir, f.name), {show}, err)) return kExitBadInput;
    outputs.push_back({PathIn(dir, f.name), std::move(f.bytes), kPlainFileMode});
  }
  MadeDirectories made;
  if (!MakeDirectory(dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs(outputs, force, err)) {
    made.Undo();
    return kExitBadInput;
  }
  out << "wrote " << Count(extracted.manifest.slides.size(), "slide") << " and " << PathIn(dir, "show.toml") << "\n";
  return kExitOk;
}

int RunMake(const std::string& manifest_path, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err, unsigned threads) {
  std::vector<uint8_t> text;
  if (!ReadInput(manifest_path, kManifestInput, &text, err)) return kExitBadInput;
  Manifest manifest;
  std::string error;
  if (!ParseManifest(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), manifest_path,
                     &manifest, &error)) {
    err << "pictavo: " << error << "\n";
    return kExitBadInput;
  }
  fs::path base = fs::path(manifest_path).parent_path();
  std::vector<std::string> inputs{manifest_path};
  ManifestFiles files = DiskFiles(base.string(), &inputs);
  files.threads = threads;
  // Large photographs take a moment each: on a terminal a bar shows how far make is.
  const bool progress = &err == &std::cerr && ::isatty(STDERR_FILENO) && manifest.slides.size() > 1;
  if (progress) files.progress = ProgressBar(err);
  std::vector<uint8_t> show;
  int line = 0;
  bool built = BuildShow(manifest, files, &show, &error, &line);
  if (progress) err << "\r\x1b[K" << std::flush;
  if (!built) {
    err << "pictavo: " << manifest_path << (line ? ":" + std::to_string(line) : "") << ": " << error << "\n";
    return kExitBadInput;
  }
  // What info would say of the new show: a kept colour 0 that is not black, a direct change
  // between drawn pictures of different palettes.
  for (const ShowNote& note : InspectShow(show).notes) err << "pictavo: note: " << note.message << "\n";
  return WriteShowAndPlayer(dir, manifest.name, show, player, inputs, force, out, err);
}

int RunSheet(const std::string& show, const std::string& png, bool force, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadShowInput(show, &bytes, err)) return kExitBadInput;
  if (OutputIsInput(png, {show}, err)) return kExitBadInput;
  ShowInspection info = InspectShow(bytes);
  std::string title = ShowLabel(show);
  if (info.name_field) title += "  " + *info.name_field;
  title += "  " + Count(info.slides.size(), "slide");
  SheetImage sheet = RenderContactSheet(bytes, title);
  std::vector<uint8_t> encoded;
  std::string error;
  if (!EncodeRgbPng(sheet.width, sheet.height, sheet.rgb, &encoded, &error)) {
    err << "pictavo: " << png << ": " << error << "\n";
    return kExitBadInput;
  }
  if (!WriteOutput(png, encoded, force, err)) return kExitBadInput;
  out << "wrote " << png << " (" << Count(info.slides.size(), "slide") << ", " << sheet.width << " x " << sheet.height << ")\n";
  for (const ShowProblem& p : info.problems) err << "pictavo: warning: " << p.message << "\n";
  return kExitOk;
}


}  // namespace tools
