// Effect names come from the display's own numbering, so the two cannot drift apart.
#include "tools/effect_names.h"

#include <strings.h>

#include "display/transitions.h"

namespace tools {

namespace {

// Ties each effect number to its spelling in one table, which the functions below search from the
// front in both directions. An unknown number or name comes back as nullptr or nullopt, and
// EffectLabel turns the former into digits.
struct NamedEffect {
  int16_t number;
  const char* name;
};

// A new effect needs kEffectCount raised with it. A row too few would leave a null name, which
// EffectByName cannot read.
constexpr NamedEffect kEffects[kEffectCount] = {
    {Effect::Cut, "Cut"},
    {Effect::PaletteFade, "PaletteFade"},
    {Effect::WipeFromRight, "WipeFromRight"},
    {Effect::WipeFromLeft, "WipeFromLeft"},
    {Effect::SweepFromBottom, "SweepFromBottom"},
    {Effect::SweepFromTop, "SweepFromTop"},
    {Effect::BoxIn, "BoxIn"},
    {Effect::RandomColumns, "RandomColumns"},
    {Effect::RandomRows, "RandomRows"},
    {Effect::RandomRowsAndColumns, "RandomRowsAndColumns"},
    {Effect::Interleave13, "Interleave13"},
    {Effect::Interleave23, "Interleave23"},
};

}  // namespace

const char* EffectName(int effect) {
  for (const NamedEffect& e : kEffects)
    if (e.number == effect) return e.name;
  return nullptr;
}

std::optional<int16_t> EffectByName(std::string_view name) {
  for (const NamedEffect& e : kEffects) {
    std::string_view known(e.name);
    // Comparing lengths first keeps a prefix such as "Wipe" from matching, and bounds the read of
    // name, which need not end in a null.
    if (known.size() == name.size() && ::strncasecmp(known.data(), name.data(), known.size()) == 0)
      return e.number;
  }
  return std::nullopt;
}

std::string EffectNameList() {
  std::string list;
  for (const NamedEffect& e : kEffects) {
    if (!list.empty()) list += ", ";
    list += e.name;
  }
  return list;
}

std::string EffectLabel(int effect) {
  const char* name = EffectName(effect);
  return name ? std::string(name) : std::to_string(effect);
}

}  // namespace tools
