// pictavo info's two listings of a show: a table for people and JSON for programs, both with
// every problem that would stop the player and every oddity that would not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace inspect {

// The version of the JSON's layout, its "format" field (the layout is in the README).
constexpr int kInfoJsonFormat = 1;

std::string InfoTable(const std::string& file_name, const std::vector<uint8_t>& show);
// Durations are written as the shortest decimals that read back as the stored values.
std::string InfoJson(const std::string& file_name, const std::vector<uint8_t>& show);

}  // namespace inspect
