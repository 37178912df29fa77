// The subcommands of pictavo, each a function from its arguments to an exit code: 0 done,
// 1 bad input. Messages go to err, listings to out. force: replace an output that exists
// already, which is otherwise refused before anything is written.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

int RunDemo(const std::string& dir, const std::string& player, bool force, std::ostream& out, std::ostream& err);
int RunStamp(const std::string& show, const std::optional<std::string>& output, const std::optional<std::string>& name,
             const std::string& player, bool force, std::ostream& out, std::ostream& err);
// check: exit code 1 when anything would stop the player.
int RunInfo(const std::string& show, bool json, bool check, std::ostream& out, std::ostream& err);
int RunExtract(const std::string& show, const std::string& dir, bool force, std::ostream& out, std::ostream& err);
int RunMake(const std::string& manifest, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err);
int RunSheet(const std::string& show, const std::string& png, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
