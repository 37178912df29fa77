// pictavo info's two listings of a show: a table for people and JSON for programs, both with
// every problem that would stop the player and every oddity that would not.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

std::string InfoTable(const std::string& file_name, const std::vector<uint8_t>& show);
// Durations are written with their shortest exact decimals.
std::string InfoJson(const std::string& file_name, const std::vector<uint8_t>& show);

}  // namespace tools
