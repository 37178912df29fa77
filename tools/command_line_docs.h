// What pictavo's own command line says about itself, written out for the shell and for man:
// bash and zsh completion scripts and the list of commands in pictavo(1). The build makes them
// from the program, so every subcommand and option it has is covered.
#pragma once
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tools {

enum class ArgumentValue { None, File, Directory, Choice, Free };

struct ArgumentDoc {
  std::vector<std::string> names;  // "-o", "--output"; empty for a positional
  std::string value_name;          // DIR, SHOW, N...
  std::string description;
  ArgumentValue value = ArgumentValue::None;
  std::vector<std::string> choices;
  bool required = false;
};

struct CommandDoc {
  std::string name, description, footer;
  bool delegated = false;  // its arguments are another program's: see ReadHelp
  std::vector<ArgumentDoc> options;
  std::vector<ArgumentDoc> positionals;  // in order
};

struct CommandLineDoc {
  std::string program;
  std::vector<ArgumentDoc> options;
  std::vector<CommandDoc> commands;
};

CommandLineDoc CommandLineDocOf(const CLI::App& app);
// A delegated command's positionals and options, read from the --help text of the program that
// takes them (CLI11's layout).
void ReadHelp(const std::string& help, CommandDoc* command);
// What this program answers to NAME --help (empty when it cannot be run).
std::string HelpOfCommand(const std::string& name);
std::string BashCompletion(const CommandLineDoc& doc);
std::string ZshCompletion(const CommandLineDoc& doc);
// The COMMANDS section of the man page, in roff.
std::string ManCommands(const CommandLineDoc& doc);

}  // namespace tools
