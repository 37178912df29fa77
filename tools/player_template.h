// The unconfigured player that pictavo stamps: where it is found, the name a stamped copy gets,
// and the stamped bytes themselves, all found out before anything is written.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// The given path, else $PICTAVO_PLAYER, else pictavo-player beside this program, in ../player
// (the build tree) or ../libexec/pictavo.
bool FindPlayerTemplate(const std::string& given, std::string* path, std::string* error);
// The name a stamped player of this show gets: --name, else the show's name field at byte
// 7952, else the file's base name without its extension.
bool StampName(const std::string& show_path, const std::optional<std::string>& given, std::string* name,
               std::string* error);
// The template's bytes with the name in its field; a name or a template that cannot be stamped
// is one line on err.
bool StampedPlayer(const std::string& player_template, const std::string& name, std::vector<uint8_t>* player,
                   std::ostream& err);

}  // namespace tools
