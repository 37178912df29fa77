// Every command checks all of its input before it writes anything, writes each output through a
// temporary file and a rename, and refuses an output that is one of its inputs.
#include "tools/commands.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

#include "authoring/show_writer.h"
#include "tools/contact_sheet.h"
#include "tools/demo_show.h"
#include "tools/dos_text.h"
#include "tools/effect_names.h"
#include "tools/manifest.h"
#include "tools/png_io.h"
#include "tools/show_builder.h"
#include "tools/show_reader.h"
#include "tools/web_site.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

constexpr int kPlainFileMode = 0644;

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Refuses to write over any of the inputs.
bool OutputIsInput(const std::string& output, const std::vector<std::string>& inputs, std::ostream& err) {
  for (const std::string& input : inputs)
    if (SamePath(output, input)) {
      err << "pictavo: " << output << " is one of the inputs (" << input << "); choose another output\n";
      return true;
    }
  return false;
}

// The directories a command made for its outputs, taken away again if the command fails.
struct MadeDirectories {
  std::vector<fs::path> made;  // innermost first
  void Undo() {
    std::error_code ec;
    for (const fs::path& dir : made) fs::remove(dir, ec);  // only while it is empty
    made.clear();
  }
};

bool MakeDirectory(const std::string& dir, MadeDirectories* made, std::ostream& err) {
  std::error_code ec;
  for (fs::path p = fs::path(dir).lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    made->made.push_back(p);
    if (p == p.parent_path()) break;
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    err << "pictavo: " << dir << ": cannot create the directory" << (ec ? ": " + ec.message() : "") << "\n";
    made->Undo();
    return false;
  }
  return true;
}

constexpr int kProgramFileMode = 0755;

struct Output {
  std::string path;
  std::vector<uint8_t> bytes;
  int mode = kPlainFileMode;
};

std::string ErrnoText(const std::string& what, const std::string& path) {
  return "pictavo: " + what + " " + path + ": " + std::strerror(errno) + "\n";
}

bool WriteTemporary(const Output& output, std::string* temp, std::ostream& err) {
  *temp = output.path + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp->data());
  if (fd < 0) {
    err << ErrnoText("cannot create a temporary file for", output.path);
    temp->clear();
    return false;
  }
  size_t done = 0;
  while (done < output.bytes.size()) {
    ssize_t w = ::write(fd, output.bytes.data() + done, output.bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += size_t(w);
  }
  bool ok = done == output.bytes.size();
  if (!ok) err << ErrnoText("cannot write", output.path);
  if (ok && ::fchmod(fd, mode_t(output.mode)) != 0) {
    err << ErrnoText("cannot set the mode of", output.path);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    err << ErrnoText("cannot write", output.path);
    ok = false;
  }
  return ok;
}

// All outputs are written to temporary files first and renamed into place only when every one
// of them is complete, so a failed command leaves none of them behind.
bool WriteOutputs(const std::vector<Output>& outputs, std::ostream& err) {
  for (const Output& output : outputs) {
    std::error_code ec;
    if (fs::is_directory(output.path, ec)) {
      err << "pictavo: " << output.path << ": is a directory; choose another output\n";
      return false;
    }
  }
  std::vector<std::string> temps;
  bool ok = true;
  for (const Output& output : outputs) {
    std::string temp;
    ok = WriteTemporary(output, &temp, err);
    if (!temp.empty()) temps.push_back(temp);
    if (!ok) break;
  }
  size_t renamed = 0;
  for (; ok && renamed < outputs.size(); ++renamed)
    if (::rename(temps[renamed].c_str(), outputs[renamed].path.c_str()) != 0) {
      err << ErrnoText("cannot write", outputs[renamed].path);
      ok = false;
      break;
    }
  for (size_t i = renamed; i < temps.size(); ++i) ::unlink(temps[i].c_str());
  return ok;
}

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& err) {
  return WriteOutputs({{path, bytes, kPlainFileMode}}, err);
}

bool ReadInput(const std::string& path, const authoring::InputLimit& limit, std::vector<uint8_t>* bytes,
               std::ostream& err) {
  std::string error;
  if (!ReadWholeFile(path, limit, bytes, &error)) {
    err << "pictavo: " << error << "\n";
    return false;
  }
  return true;
}

std::string PathIn(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

// The template's bytes with the name in its field; a template that cannot be stamped is found
// out here, before anything is written.
bool StampedPlayer(const std::string& player_template, const std::string& name, std::vector<uint8_t>* player,
                   std::ostream& err) {
  uint8_t field[kNameFieldBytes];
  std::string error;
  if (!authoring::MakeNameField(name, field, &error)) {
    err << "pictavo: " << error << "\n";
    return false;
  }
  if (!ReadInput(player_template, authoring::kPlayerFileInput, player, err)) return false;
  if (!authoring::StampPlayerBytes(player, name, &error)) {
    err << "pictavo: " << player_template << ": not a player that can be stamped (" << error << ")\n";
    return false;
  }
  return true;
}

// The show file and its stamped player, side by side in dir.
int WriteShowAndPlayer(const std::string& dir, const std::string& name, const std::vector<uint8_t>& show,
                       const std::string& player, const std::vector<std::string>& inputs, std::ostream& out,
                       std::ostream& err) {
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
  MadeDirectories made;
  if (!MakeDirectory(dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs({{show_path, show, kPlainFileMode}, {player_path, std::move(stamped), kProgramFileMode}}, err)) {
    made.Undo();
    return kExitBadInput;
  }
  out << "wrote " << show_path << " (" << show.size() << " bytes) and its player " << player_path << "\n";
  return kExitOk;
}

const char* FormName(BlockForm form) { return form == BlockForm::Stored ? "stored" : "run-length"; }

// Pads by characters, not bytes: the texts hold code page 437 glyphs in UTF-8.
std::string Padded(const std::string& utf8, size_t width) {
  size_t chars = 0;
  for (char c : utf8)
    if ((uint8_t(c) & 0xC0) != 0x80) ++chars;
  return chars >= width ? utf8 : utf8 + std::string(width - chars, ' ');
}

std::string Utf8Field(const uint8_t* field, size_t capacity) {
  std::string text = FieldText(field, capacity);
  return DosToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A NUL would make the listing binary to the tools that read it; the PC showed it as a blank.
std::string TableField(const uint8_t* field, size_t capacity) {
  std::string text = Utf8Field(field, capacity);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

std::string Count(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string ShowLabel(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

bool FindPlayerTemplate(const std::string& given, std::string* path, std::string* error) {
  auto usable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
  };
  if (!given.empty()) {
    if (!usable(given)) {
      *error = given + ": no player there (given with --player)";
      return false;
    }
    *path = given;
    return true;
  }
  if (const char* env = std::getenv("PICTAVO_PLAYER"); env && *env) {
    if (!usable(env)) {
      *error = std::string(env) + ": no player there (given in PICTAVO_PLAYER)";
      return false;
    }
    *path = env;
    return true;
  }
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path dir = self.parent_path();
    for (const fs::path& candidate : {dir / "pictavo-player", dir / ".." / "player" / "pictavo-player",
                                      dir / ".." / "libexec" / "pictavo" / "pictavo-player"})
      if (usable(candidate)) {
        *path = candidate.lexically_normal().string();
        return true;
      }
  }
  *error = "cannot find the player pictavo-player beside pictavo, in ../player or in ../libexec/pictavo; "
           "name it with --player PATH or PICTAVO_PLAYER";
  return false;
}

bool StampName(const std::string& show_path, const std::optional<std::string>& given, std::string* name,
               std::string* error) {
  std::string why;
  if (given) {
    *name = *given;
    if (!CheckShowName(*name, &why)) {
      *error = "--name: " + why;
      return false;
    }
    return true;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(show_path, authoring::kShowFileInput, &bytes, &why)) {
    *error = why;
    return false;
  }
  if (std::optional<std::string> from_field = NameFieldText(bytes)) {
    *name = *from_field;
    if (!CheckShowName(*name, &why)) {
      *error = show_path + ": its name field holds \"" + *name + "\": " + why + "; give a name with --name";
      return false;
    }
    return true;
  }
  *name = fs::path(show_path).stem().string();
  if (!CheckShowName(*name, &why)) {
    *error = show_path + ": the file's base name cannot name a show: " + why + "; give a name with --name";
    return false;
  }
  return true;
}

int RunDemo(const std::string& dir, const std::string& player, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> show;
  std::string error;
  if (!BuildDemoShowFile(&show, &error)) {
    err << "pictavo: the demo: " << error << "\n";
    return kExitBadInput;
  }
  return WriteShowAndPlayer(dir, kDemoName, show, player, {}, out, err);
}

int RunStamp(const std::string& show, const std::optional<std::string>& output, const std::optional<std::string>& name,
             const std::string& player, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::exists(show, ec)) {
    err << "pictavo: " << show << ": no such show file\n";
    return kExitBadInput;
  }
  // The show is read (for its name field, at least) before anything is written.
  std::vector<uint8_t> bytes;
  if (!ReadInput(show, authoring::kShowFileInput, &bytes, err)) return kExitBadInput;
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
  if (!WriteOutputs({{target, std::move(stamped), kProgramFileMode}}, err)) return kExitBadInput;
  out << "wrote " << target << ", the player of " << stamp_name << ".exe\n";
  std::string wanted = stamp_name + ".exe", actual = fs::path(show).filename().string();
  if (::strcasecmp(wanted.c_str(), actual.c_str()) != 0)
    err << "pictavo: note: the player reads its show from " << wanted << " in the directory it is started from; "
        << "copy or rename " << actual << " to that name\n";
  return kExitOk;
}

std::string InfoTable(const std::string& file_name, const std::vector<uint8_t>& show) {
  ShowInspection info = InspectShow(show);
  std::ostringstream out;
  out << file_name << ": " << info.file_size << " bytes";
  if (info.count_byte) out << ", " << int(*info.count_byte) << " slide" << (*info.count_byte == 1 ? "" : "s");
  if (info.name_field) out << ", name field \"" << *info.name_field << "\"";
  out << "\n";
  if (!info.slides.empty()) {
    out << " #  Name       Description                   Offset   Size  Form        Pixels  In                    "
           "Out                   Change         Duration  Options\n";
    for (const SlideInfo& s : info.slides) {
      const SlideRecord& r = s.record;
      out << std::setw(2) << s.number << "  " << Padded(TableField(r.Name, 9), 9) << "  "
          << Padded(TableField(r.Description, 25), 25) << "  " << std::setw(9) << s.image_offset << "  "
          << std::setw(5) << s.image_size << "  " << std::left << std::setw(10)
          << (s.block_in_file ? FormName(s.form) : "?") << std::right << "  " << std::setw(6)
          << (s.block_in_file ? std::to_string(s.pixels) : "?") << "  " << std::left << std::setw(20)
          << EffectLabel(SlideInEffect(r)) << "  " << std::setw(20) << EffectLabel(SlideOutEffect(r)) << "  "
          << std::setw(13) << (r.DirectFlag ? "direct" : "through black") << "  " << std::setw(8)
          << ShortestDecimal(Real6ToDouble(r.Duration)) << std::right;
      std::string options = TableField(r.Options, 5);
      if (!options.empty()) out << "  " << options;
      out << "\n";
    }
  }
  for (const ShowProblem& p : info.problems) out << "warning: " << p.message << "\n";
  for (const ShowNote& n : info.notes) out << "note: " << n.message << "\n";
  return out.str();
}

std::string InfoJson(const std::string& file_name, const std::vector<uint8_t>& show) {
  ShowInspection info = InspectShow(show);
  using json = nlohmann::ordered_json;
  json root;
  root["file"] = file_name;
  root["size"] = info.file_size;
  root["name_field"] = info.name_field ? json(*info.name_field) : json(nullptr);
  root["slide_count"] = info.count_byte ? json(*info.count_byte) : json(nullptr);
  // nlohmann writes doubles in its own way; each duration goes in as a marker and its exact
  // shortest decimal replaces the marker in the text.
  std::vector<std::string> durations;
  root["slides"] = json::array();
  for (const SlideInfo& s : info.slides) {
    const SlideRecord& r = s.record;
    json slide;
    slide["number"] = s.number;
    slide["name"] = Utf8Field(r.Name, 9);
    slide["description"] = Utf8Field(r.Description, 25);
    slide["image_offset"] = s.image_offset;
    slide["image_size"] = s.image_size;
    slide["form"] = s.block_in_file ? json(FormName(s.form)) : json(nullptr);
    slide["pixels"] = s.block_in_file ? json(s.pixels) : json(nullptr);
    const char* in_name = EffectName(SlideInEffect(r));
    const char* out_name = EffectName(SlideOutEffect(r));
    slide["in_effect"] = SlideInEffect(r);
    slide["in_effect_name"] = in_name ? json(in_name) : json(nullptr);
    slide["out_effect"] = SlideOutEffect(r);
    slide["out_effect_name"] = out_name ? json(out_name) : json(nullptr);
    slide["direct"] = r.DirectFlag != 0;
    slide["direct_flag"] = r.DirectFlag;
    slide["duration"] = "\x01" + std::to_string(durations.size()) + "\x01";
    durations.push_back(ShortestDecimal(Real6ToDouble(r.Duration)));
    slide["options"] = Utf8Field(r.Options, 5);
    slide["mode_number"] = ReadLe16(r.ModeNumber);
    root["slides"].push_back(slide);
  }
  root["warnings"] = json::array();
  for (const ShowProblem& p : info.problems) {
    json w;
    w["slide"] = p.slide ? json(p.slide) : json(nullptr);
    w["kind"] = p.kind;
    w["run_time_error"] = p.run_time_error;
    w["reached"] = p.reached;
    w["message"] = p.message;
    root["warnings"].push_back(w);
  }
  root["notes"] = json::array();
  for (const ShowNote& n : info.notes) {
    json note;
    note["slide"] = n.slide ? json(n.slide) : json(nullptr);
    note["message"] = n.message;
    root["notes"].push_back(note);
  }
  std::string text = root.dump(2, ' ', false, json::error_handler_t::replace);
  // The texts hold no control characters (code page 437 shows them as glyphs), so a marker
  // can only be a duration's.
  for (size_t i = 0; i < durations.size(); ++i) {
    std::string marker = "\"\\u0001" + std::to_string(i) + "\\u0001\"";
    size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), durations[i]);
  }
  return text + "\n";
}

int RunInfo(const std::string& show, bool json, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadInput(show, authoring::kShowFileInput, &bytes, err)) return kExitBadInput;
  out << (json ? InfoJson(ShowLabel(show), bytes) : InfoTable(ShowLabel(show), bytes));
  return kExitOk;
}

int RunExtract(const std::string& show, const std::string& dir, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadInput(show, authoring::kShowFileInput, &bytes, err)) return kExitBadInput;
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
  if (!WriteOutputs(outputs, err)) {
    made.Undo();
    return kExitBadInput;
  }
  out << "wrote " << Count(extracted.manifest.slides.size(), "slide") << " and " << PathIn(dir, "show.toml") << "\n";
  return kExitOk;
}

int RunMake(const std::string& manifest_path, const std::string& dir, const std::string& player, std::ostream& out,
            std::ostream& err) {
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
  ManifestFiles files;
  files.picture = [&](const std::string& name, SourcePicture* picture, std::string* why) {
    std::string path = (base / name).string();
    inputs.push_back(path);
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, kPictureFileInput, &bytes, why) && SourceFromFile(bytes, path, picture, why);
  };
  files.block = [&](const std::string& name, std::vector<uint8_t>* block, std::string* why) {
    std::string path = (base / name).string();
    inputs.push_back(path);
    return ReadWholeFile(path, kBlockFileInput, block, why);
  };
  std::vector<uint8_t> show;
  int line = 0;
  if (!BuildShow(manifest, files, &show, &error, &line)) {
    err << "pictavo: " << manifest_path << (line ? ":" + std::to_string(line) : "") << ": " << error << "\n";
    return kExitBadInput;
  }
  return WriteShowAndPlayer(dir, manifest.name, show, player, inputs, out, err);
}

int RunSheet(const std::string& show, const std::string& png, std::ostream& out, std::ostream& err) {
  std::vector<uint8_t> bytes;
  if (!ReadInput(show, authoring::kShowFileInput, &bytes, err)) return kExitBadInput;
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
  if (!WriteOutput(png, encoded, err)) return kExitBadInput;
  out << "wrote " << png << " (" << Count(info.slides.size(), "slide") << ", " << sheet.width << " x " << sheet.height << ")\n";
  for (const ShowProblem& p : info.problems) err << "pictavo: warning: " << p.message << "\n";
  return kExitOk;
}

// A page template is a few lines of HTML.
constexpr authoring::InputLimit kWebPageInput{uint64_t(1) << 20, "a web page template"};

int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (request.show.empty() == !request.open) {
    err << "pictavo web: give either a show file or --open\n";
    return kExitUsage;
  }
  std::string name, error, player_dir;
  std::vector<uint8_t> show;
  if (!request.open) {
    if (!fs::is_regular_file(request.show, ec)) {
      err << "pictavo: " << request.show << ": no such show file\n";
      return kExitBadInput;
    }
    if (!StampName(request.show, request.name, &name, &error)) {
      err << "pictavo: " << error << "\n";
      return kExitBadInput;
    }
    if (!ReadInput(request.show, authoring::kShowFileInput, &show, err)) return kExitBadInput;
  }
  if (!FindWebPlayer(request.web_player, &player_dir, &error)) {
    err << "pictavo: " << error << "\n";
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
      err << "pictavo: " << wasm_path << ": not a web player that can be stamped (" << error << ")\n";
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
  for (const Output& output : outputs) {
    if (OutputIsInput(output.path, inputs, err)) return kExitBadInput;
    if (!request.force && fs::exists(output.path, ec)) {
      err << "pictavo: " << output.path << " exists; give --force to replace it\n";
      return kExitBadInput;
    }
  }
  MadeDirectories made;
  if (!MakeDirectory(request.dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs(outputs, err)) {
    made.Undo();
    return kExitBadInput;
  }
  if (request.open)
    out << "wrote the drop page " << PathIn(request.dir, "index.html") << " and its player\n";
  else
    out << "wrote the page of " << name << ".exe, " << PathIn(request.dir, "index.html") << ", and its player\n";
  return kExitOk;
}

}  // namespace tools
