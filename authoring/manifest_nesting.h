// How deep a manifest nests its tables and arrays, measured on the text before any TOML parser
// sees it: a parser that descends once per level would run out of stack on a few kilobytes of
// brackets or dots, and a show needs no more than three levels.
#pragma once
#include <string_view>

namespace authoring {

// Deeper than this, a manifest is refused.
constexpr int kDeepestManifestNesting = 32;

// The first line (1-based) at which the text nests deeper than limit, counting each part of a
// dotted key or table header and each open array or inline table; 0 when it never does.
int LineNestedDeeperThan(std::string_view text, int limit);

}  // namespace authoring
