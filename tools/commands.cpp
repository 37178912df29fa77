// Every command checks all of its input before it writes anything, writes each output through a
// temporary file and a rename, refuses an output that is one of its inputs, and replaces a file
// that exists already only when given force.
#include "tools/commands.h"

#include <filesystem>

#include "authoring/show_writer.h"
#include "platform/digits_text.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "tools/player_template.h"
#include "inspect/archive_input.h"
#include "inspect/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;
using namespace inspect;

// CLI11 keeps a reference to the variable, so force must live until parsing is over. The same
// holds for the other pointers given to these Add functions.
void AddForceFlag(CLI::App* command, bool* force) {
  command->add_flag("-y,--force", *force,
                    "Replace outputs that exist already (without it they are refused and nothing is written)");
}

void AddOutputArgument(CLI::App* command, const std::string& name, std::string* output, const std::string& help) {
  CLI::Option* positional = command->add_option(name, *output, help);
  // Both forms write to the same string. The type name is the argument's own name, so one called
  // DIR shows as DIR in the help and completes as a directory.
  CLI::Option* option = command->add_option("-o,--output", *output, help + " (or as " + name + ")")->type_name(name);
  positional->excludes(option);
  // Neither form can be marked required alone, as the other may be used instead, so the check
  // waits until the command is parsed. The name is captured by value because the callback outlives
  // this call.
  command->parse_complete_callback([positional, option, name] {
    if (positional->count() + option->count() == 0) throw CLI::RequiredError(name + " (or -o " + name + ")");
  });
}

const CLI::Validator& WholeNumber() {
  // An empty string tells CLI11 that the value is accepted; other text is the error it shows.
  static const CLI::Validator check(
      [](const std::string& text) { return IsDigits(text) ? std::string() : NotDigitsText(text); }, "", "whole number");
  return check;
}

void AddPlayerOption(CLI::App* command, std::string* player) {
  command->add_option("--player", *player,
                      "The unconfigured player to stamp (default: $PICTAVO_PLAYER, else pictavo-player beside "
                      "pictavo, in ../player or in ../libexec/pictavo)");
}

// The optional keeps "not given" apart from a name that was given, so the defaults apply just in
// the first case.
void AddNameOption(CLI::App* command, std::optional<std::string>* name) {
  command
      ->add_option("--name", *name,
                   "The show's name, at most 8 characters (default: the show's name field, else the file's base "
                   "name)")
      ->type_name("NAME");
}

// A real file with ! in its name wins over an archive member. symlink_status does not follow
// links, so a dangling link with such a name also counts as a file.
bool NamesArchiveMember(const std::string& path) {
  std::error_code ec;
  return path.find('!') != std::string::npos && !fs::exists(fs::symlink_status(path, ec));
}

// Tries the path as ARCHIVE!MEMBER, then as a show file, then as an archive holding a single show.
// The pointers in_archive and member may be null.
bool ReadShowInput(const std::string& path, std::vector<uint8_t>* bytes, std::ostream& err, bool* in_archive,
                   ArchiveShow* member) {
  std::string error;
  bool from_archive = false;
  ArchiveShow show;
  if (NamesArchiveMember(path)) {
    from_archive = true;
    if (!ReadArchiveMember(path, &show, &error)) {
      Say(err, "pictavo: ", error);
      return false;
    }
    *bytes = std::move(show.bytes);
  } else if (!ReadWholeFile(path, kShowFileInput, bytes, &error) || NotAShowReason(*bytes)) {
    // Reached when the read failed or the bytes are no show. A file that was read but is neither
    // show nor archive falls through to the last check, which says why.
    if (IsArchiveFile(path)) {
      if (!ReadOnlyShowOfArchive(path, &show, &error)) {
        Say(err, "pictavo: ", error);
        return false;
      }
      *bytes = std::move(show.bytes);
      from_archive = true;
    } else if (!error.empty()) {
      Say(err, "pictavo: ", error);
      return false;
    }
  }
  if (in_archive) *in_archive = from_archive;
  // The bytes have already been moved to *bytes, so member brings the caller the other details.
  if (member && from_archive) *member = std::move(show);
  // Bytes taken from an archive pass the same test as a plain file.
  if (std::optional<std::string> why = NotAShowReason(*bytes)) {
    Say(err, "pictavo: ", path, ": not a show file: ", *why);
    return false;
  }
  return true;
}

int WriteShowAndPlayer(const std::string& dir, const std::string& name, const std::vector<uint8_t>& show,
                       const std::string& player, const std::vector<std::string>& inputs, bool force, std::ostream& out,
                       std::ostream& err, std::vector<Output> extra) {
  std::string player_template, error;
  if (!FindPlayerTemplate(player, &player_template, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<uint8_t> stamped;
  if (!StampedPlayer(player_template, name, &stamped, err)) return kExitBadInput;
  std::string show_path = PathIn(dir, name + ".exe"), player_path = PathIn(dir, name);
  std::vector<std::string> all_inputs = inputs;
  // The template is read here too, so it joins the inputs that no output may overwrite.
  all_inputs.push_back(player_template);
  if (OutputIsInput(show_path, all_inputs, err) || OutputIsInput(player_path, all_inputs, err)) return kExitBadInput;
  for (const Output& o : extra)
    if (OutputIsInput(o.path, all_inputs, err)) return kExitBadInput;
  // Everything above only reads and checks. From here on the disk changes, so new checks belong
  // before this line.
  MadeDirectories made;
  if (!MakeDirectory(dir, &made, err)) return kExitBadInput;
  // For the name SUN the show is SUN.exe and its player SUN in the same directory; the player gets
  // the mode of a program.
  std::vector<Output> outputs{{show_path, show, kPlainFileMode}, {player_path, std::move(stamped), kProgramFileMode}};
  for (Output& o : extra) outputs.push_back(std::move(o));
  if (!WriteOutputs(outputs, force, err)) {
    // A refused or failed write also takes back the directories made above.
    made.Undo();
    return kExitBadInput;
  }
  Say(out, "wrote ", show_path, " (", show.size(), " bytes) and its player ", player_path);
  return kExitOk;
}

std::string Count(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

std::string ShowLabel(const std::string& path) {
  // The last ! parts archive from member, so "a.zip!dir/SUN.EXE" gives "SUN.EXE".
  if (NamesArchiveMember(path)) return fs::path(path.substr(path.rfind('!') + 1)).filename().string();
  return fs::path(path).filename().string();
}

}  // namespace tools
