// The transition effects by name as a user types and reads them; the names themselves are the
// display's (EffectName).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display/transitions.h"

namespace authoring {

// The number of a named effect; letter case does not matter.
std::optional<int16_t> EffectByName(std::string_view name);
// "Cut, PaletteFade, ..." for error messages.
std::string EffectNameList();
// The name, or the bare number for one that selects nothing.
std::string EffectLabel(int effect);

}  // namespace authoring
