// The subcommands of pictavo, each a function from its arguments to an exit code: 0 done,
// 1 bad input. Messages go to err, listings to out. force: replace an output that exists
// already, which is otherwise refused before anything is written.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "authoring/whole_files.h"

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
// The show file NAME.exe and its stamped player NAME in dir, with the extra outputs beside them;
// inputs are the files none of the outputs may replace.
int WriteShowAndPlayer(const std::string& dir, const std::string& name, const std::vector<uint8_t>& show,
                       const std::string& player, const std::vector<std::string>& inputs, bool force,
                       std::ostream& out, std::ostream& err, std::vector<authoring::FileToWrite> extra = {});
// threads: how many pictures are decoded and quantised at once (0: one per core).
int RunMake(const std::string& manifest, const std::string& dir, const std::string& player, bool force,
            std::ostream& out, std::ostream& err, unsigned threads = 0);
// pictavo web: a page that plays show (with its name as for stamp), or with open the page that
// plays any show file dropped on it; written into dir with the player's .js and .wasm.
struct WebRequest {
  std::string show;
  bool open = false;
  std::string dir;
  std::optional<std::string> name;
  std::string web_player;
  bool force = false;
};
int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err);
int RunSheet(const std::string& show, const std::string& png, bool force, std::ostream& out, std::ostream& err);

}  // namespace tools
