// A show name is checked where it comes in (a manifest, --name, a show's name field) by this one
// rule, so that every file the companion writes can be found by the player.
#include "tools/show_name.h"

#include <cstdint>

#include "authoring/show_writer.h"

namespace tools {

bool CheckShowName(const std::string& name, std::string* error) {
  for (char c : name)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) {
      *error = "the show name may hold only printable ASCII characters";
      return false;
    }
  if (!name.empty() && name.back() == ' ') {
    *error = "the show name \"" + name + "\" ends with a blank, which the player would drop";
    return false;
  }
  if (name == "." || name == "..") {
    *error = "\"" + name + "\" cannot name a file";
    return false;
  }
  if (name.size() > kShowNameLength) {
    *error = "the show name \"" + name + "\" has " + std::to_string(name.size()) +
             " characters; a show name has at most " + std::to_string(kShowNameLength) +
             " characters: the player opens NAME.exe as a DOS file name";
    return false;
  }
  uint8_t field[kNameFieldBytes];
  return authoring::MakeNameField(name, field, error);
}

}  // namespace tools
