// The exit codes of pictavo's own commands. play and render pass on their child's code instead.
#pragma once

namespace tools {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

}  // namespace tools
