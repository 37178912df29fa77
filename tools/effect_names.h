// The transition effects by name, as the manifest and the listings spell them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

constexpr int kEffectCount = 12;

// The name of effect 0..11, or nullptr for a number that selects nothing.
const char* EffectName(int effect);
// The number of a named effect; letter case does not matter.
std::optional<int16_t> EffectByName(std::string_view name);
// "Cut, PaletteFade, ..." for error messages.
std::string EffectNameList();
// The name, or the bare number for one outside 0..11.
std::string EffectLabel(int effect);

}  // namespace tools
