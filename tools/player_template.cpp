// The search order lets a build tree, an installed tree and a user's own choice each work
// without configuration.
#include "tools/player_template.h"

#include "inspect/archive_input.h"

#include <filesystem>

#include "authoring/show_writer.h"
#include "tools/installed_files.h"
#include "authoring/manifest.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "authoring/show_rules.h"
#include "inspect/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;
using namespace inspect;

// This only describes the player, and FindInstalled does the search, as it does for FindExporter
// with that function's own table.
bool FindPlayerTemplate(const std::string& given, std::string* path, std::string* error) {
  InstalledFile player{
      .given = given,
      .option = "--player",
      .variable = "PICTAVO_PLAYER",
      .absent = "no player there",
      .absent_detail = "",
      .beside = {"pictavo-player", fs::path("..") / "player" / "pictavo-player",
                 fs::path("..") / "libexec" / "pictavo" / "pictavo-player"},
      .usable =
          [](const fs::path& p) {
            // The error_code overload turns a path that cannot be examined into a plain false
            // instead of an exception. No execute permission is asked for, unlike the exporter's
            // test, because the template is only read as bytes.
            std::error_code ec;
            return fs::is_regular_file(p, ec);
          },
      .not_found =
          "cannot find the player pictavo-player beside pictavo, in ../player or in ../libexec/pictavo; "
          "name it with --player PATH or PICTAVO_PLAYER"};
  return FindInstalled(player, path, error);
}

// A given name decides alone: the show is not opened, and a bad name fails instead of falling back
// to the show's own.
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
  std::string label = show_path;
  // The archive is tried both when the file cannot be read and when it reads but is no show. In
  // the second case why is empty, so if no member is found either, the file's own bytes and path
  // go on to ShowNameOf.
  if (!ReadWholeFile(show_path, authoring::kShowFileInput, &bytes, &why) || authoring::NotAShowReason(bytes)) {
    // A member of an archive is named after its own file name.
    inspect::ArchiveShow member;
    // Kept apart from why, so that the user is told why the path itself could not be read.
    std::string ignored;
    if (inspect::ReadArchiveMember(show_path, &member.bytes, &ignored))
      label = show_path.substr(show_path.rfind('!') + 1);
    else if (inspect::ReadOnlyShowOfArchive(show_path, &member, &ignored))
      label = member.member;
    else if (!why.empty()) {
      *error = why;
      return false;
    }
    // A changed label means that a member was read, so its bytes replace the archive's.
    if (label != show_path) bytes = std::move(member.bytes);
  }
  if (authoring::ShowNameOf(bytes, label, name, &why)) return true;
  *error = show_path + ": " + why + "; give a name with --name";
  return false;
}

bool StampedPlayer(const std::string& player_template, const std::string& name, std::vector<uint8_t>* player,
                   std::ostream& err) {
  uint8_t field[kNameFieldBytes];
  std::string error;
  // The field is discarded here; building it refuses a bad name before the template is read.
  if (!authoring::MakeNameField(name, field, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  if (!ReadInput(player_template, authoring::kPlayerFileInput, player, err)) return false;
  // The stamp goes into the template's bytes in place, so after a false return player may hold an
  // unstamped template and must not be used.
  if (!authoring::StampPlayerBytes(player, name, &error)) {
    Say(err, "pictavo: ", player_template, ": not a player that can be stamped (", error, ")");
    return false;
  }
  return true;
}

}  // namespace tools
