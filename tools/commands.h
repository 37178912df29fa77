// What pictavo's commands share: how each is put on the command line and run, the options that
// several of them take, and reading a show and writing a show with its player. Each command is
// a function from its arguments to an exit code (tools/exit_codes.h); messages go to err,
// listings to out. force: replace an output that exists already, which is otherwise refused
// before anything is written.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "authoring/whole_files.h"
#include "inspect/archive_input.h"
#include "tools/exit_codes.h"

namespace tools {

// A command on the command line: its CLI11 subcommand, and what runs it once the line is parsed;
// or, for a command whose options belong to another program, what runs it with the arguments
// after its name, unparsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
  std::function<int(const std::vector<std::string>&)> delegate;
};

// -y/--force, in the same words for every command that writes.
void AddForceFlag(CLI::App* command, bool* force);
// An output named either by the positional argument NAME or by -o/--output NAME, one of them.
void AddOutputArgument(CLI::App* command, const std::string& name, std::string* output, const std::string& help);
// A check for a whole-number option: digits alone, so that a sign, a blank, a base prefix or an
// exponent is refused before CLI11 reads the number.
const CLI::Validator& WholeNumber();
// --player, the unconfigured player to stamp.
void AddPlayerOption(CLI::App* command, std::string* player);
// --name, the show's name when stamped.
void AddNameOption(CLI::App* command, std::optional<std::string>* name);

// A show file, or one line on err saying why the file is none. The path may name a member of an
// archive as ARCHIVE!MEMBER (nested as ARCHIVE!INNER.ZIP!MEMBER), or an archive that holds one
// show; in_archive, when given, says the show came from one and is no file of its own, and member
// is given the member's name and time stamp (its bytes stay in bytes).
bool ReadShowInput(const std::string& path, std::vector<uint8_t>* bytes, std::ostream& err, bool* in_archive = nullptr,
                   inspect::ArchiveShow* member = nullptr);
// The show file NAME.exe and its stamped player NAME, side by side in dir, with the extra outputs
// beside them; inputs are the files the show was made from, which none of the outputs may replace.
int WriteShowAndPlayer(const std::string& dir, const std::string& name, const std::vector<uint8_t>& show,
                       const std::string& player, const std::vector<std::string>& inputs, bool force, std::ostream& out,
                       std::ostream& err, std::vector<authoring::FileToWrite> extra = {});
// Whether path is ARCHIVE!MEMBER: only when no file has that name.
bool NamesArchiveMember(const std::string& path);
// "1 slide", "3 slides".
std::string Count(size_t n, const std::string& noun);
// The file name of a path, as listings title a show; a member's own, for one inside an archive.
std::string ShowLabel(const std::string& path);

}  // namespace tools
