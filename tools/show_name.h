// The rule for a show's name: what its name field holds, what its two files are called by, and
// so what the player looks for as NAME.exe.
#pragma once
#include <cstddef>
#include <string>

namespace tools {

// The player opens NAME.exe, a DOS file name of 8 + 3 characters, so a show name is shorter
// than the 11 characters its name field holds.
constexpr size_t kShowNameLength = 8;

// A name a show can carry. The error names no field, so that each caller can say where the name
// came from.
bool CheckShowName(const std::string& name, std::string* error);

}  // namespace tools
