// Effect names come from the display's own numbering, so the two cannot drift apart.
#include "authoring/effect_names.h"

#include <strings.h>

namespace authoring {

std::optional<int16_t> EffectByName(std::string_view name) {
  for (int16_t e = 0; e < kEffectCount; ++e) {
    std::string_view known(EffectName(e));
    if (known.size() == name.size() && ::strncasecmp(known.data(), name.data(), known.size()) == 0) return e;
  }
  return std::nullopt;
}

std::string EffectNameList() {
  std::string list;
  for (int e = 0; e < kEffectCount; ++e) {
    if (!list.empty()) list += ", ";
    list += EffectName(e);
  }
  return list;
}

std::string EffectLabel(int effect) {
  const char* name = EffectName(effect);
  return name ? std::string(name) : std::to_string(effect);
}

}  // namespace authoring
