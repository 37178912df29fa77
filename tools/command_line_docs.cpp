// The completion scripts are drawn from CLI11's description of the command line. An option's
// value is a file when its type is CLI11's TEXT (or PATH, FILE), a directory when its name or
// type says DIR or its description begins with "Directory", one of a set for a set, and
// nothing to offer for numbers and type names of their own (N, NAME).
#include "tools/command_line_docs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <CLI/CLI.hpp>

namespace tools {

namespace {

// A sentence is enough in a completion menu: the part before a parenthesis or a full stop.
std::string Short(const std::string& description) {
  // When neither character is found the position is npos and substr keeps the whole text. "Write
  // it. Then stop (now)" is cut to "Write it. Then stop " here and to "Write it" below.
  std::string text = description.substr(0, description.find_first_of("(\n"));
  // The blank after the stop matters: it keeps names such as "a.exe" whole.
  size_t stop = text.find(". ");
  if (stop != std::string::npos) text.resize(stop);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

// What an argument's value is, from CLI11's words for it: its type followed by each check's
// description after a colon, its name, and its description.
void Classify(const std::string& type, const std::string& name, ArgumentDoc* o) {
  // The caller must have filled in names and description already, because both are read below to
  // tell a positional from an option and to spot a directory.
  size_t open = type.find('{'), close = type.find('}');
  // The type's first word ends at a colon or a blank, so "INT:INT in [1 - 1000]" gives "INT".
  std::string base = type.substr(0, type.find_first_of(": "));
  // A positional has no dashed names and goes by its own name, such as SHOW. An option goes by its
  // type's word.
  o->value_name = o->names.empty() ? name : base;
  bool numeric = base == "INT" || base == "UINT" || base == "FLOAT" || base == "NUMBER";
  // A set is looked for first, since its base word may be TEXT, which would otherwise make it a
  // file.
  if (open != std::string::npos && close > open) {
    o->value = ArgumentValue::Choice;
    std::stringstream choices(type.substr(open + 1, close - open - 1));
    for (std::string c; std::getline(choices, c, ',');) o->choices.push_back(c.substr(c.find_first_not_of(' ')));
  } else if (numeric) {
    // Numbers come before the directory test, so a numeric argument stays free even when its name
    // contains DIR.
    o->value = ArgumentValue::Free;
  } else if (base == "DIR" || name.find("DIR") != std::string::npos || o->description.rfind("Directory", 0) == 0) {
    // This has to come before the TEXT test: a directory held in a plain string has the type TEXT
    // too, and just its name or description tells it apart.
    o->value = ArgumentValue::Directory;
  } else if (base == "TEXT" || base == "PATH" || base == "FILE") {
    o->value = ArgumentValue::File;
  } else {
    o->value = ArgumentValue::Free;  // a type name of its own, such as N or NAME: nothing to offer
  }
}

// Short names go in before long ones, so the last name is a long one wherever the option has any.
// ZshArgument counts on this order for its message.
ArgumentDoc OptionOf(const CLI::Option& opt) {
  ArgumentDoc o;
  for (const std::string& s : opt.get_snames()) o.names.push_back("-" + s);
  for (const std::string& l : opt.get_lnames()) o.names.push_back("--" + l);
  o.description = opt.get_description();
  o.required = opt.get_required();
  // A flag takes no items, so it skips Classify and keeps the value None, which the script writers
  // read as "no word follows".
  if (opt.get_items_expected_max() > 0) Classify(opt.get_type_name(), opt.get_name(true, true), &o);
  return o;
}

// A null positionals drops the positional arguments, as CommandLineDocOf wants for the program
// itself.
void AddOptions(const CLI::App& app, std::vector<ArgumentDoc>* options, std::vector<ArgumentDoc>* positionals) {
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_group().empty()) continue;  // hidden
    if (opt->nonpositional())
      options->push_back(OptionOf(*opt));
    else if (positionals)
      positionals->push_back(OptionOf(*opt));
  }
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Text inside single quotes in a shell script.
std::string Quoted(const std::string& text) {
  // The caller supplies the outer quotes. Within them a quote has to close the string, add an
  // escaped quote and open it again: don't becomes don'\''t.
  std::string out;
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

// A description inside zsh's [...] brackets.
std::string ZshBracketed(const std::string& text) {
  // A bare ] would end the description early. The backslashes go in first and the shell quoting
  // last, because the shell takes its quoting off before zsh's _arguments reads the text.
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return Quoted(out);
}

// Returns shell code, not a value: BashCompletion puts it straight into a case branch for an
// option and stores it for a later eval for a positional.
std::string BashValue(const ArgumentDoc& o) {
  switch (o.value) {
    // The letter is handed on to compgen by the helper function at the top of the script: -f
    // offers files, -d directories.
    case ArgumentValue::File: return "_pictavo_files -f";
    case ArgumentValue::Directory: return "_pictavo_files -d";
    case ArgumentValue::Choice: return "COMPREPLY=($(compgen -W '" + Quoted(Join(o.choices)) + "' -- \"$cur\"))";
    default: return "COMPREPLY=()";
  }
}

std::string ZshAction(const ArgumentDoc& o) {
  switch (o.value) {
    case ArgumentValue::File: return "_files";
    case ArgumentValue::Directory: return "_files -/";
    case ArgumentValue::Choice: return "(" + Quoted(Join(o.choices)) + ")";
    // To _arguments a single blank as the action means that a value is expected but there is
    // nothing to offer, so the message is still shown.
    default: return " ";
  }
}

// A message between colons in a zsh _arguments entry.
std::string ZshMessage(const std::string& text) {
  // Colons separate the fields of an _arguments entry, so one inside the text would be taken for
  // the start of the action.
  std::string out;
  for (char c : text) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return Quoted(out);
}

// One option for _arguments; exclusive names the options it excludes, by default its other names.
std::string ZshArgument(const ArgumentDoc& o, const std::string& exclusive = "") {
  // The message is the last name without its two dashes, "--output" giving "output". An option
  // with just a short name gets an empty message.
  std::string message =
      o.value == ArgumentValue::None ? "" : ":" + ZshMessage(o.names.back().substr(2)) + ":" + ZshAction(o);
  std::string out;
  // For -o and --output with a file the result is '(-o
  // --output)'{-o,--output}'[Description]:output:_files'. The list in parentheses stops zsh from
  // offering one spelling after the other has been used.
  if (!exclusive.empty())
    out = "'" + exclusive + "'";
  else if (o.names.size() > 1)
    out = "'(" + Join(o.names) + ")'";
  // The braces stay outside the quotes so that the shell expands them into one entry for each
  // name.
  if (o.names.size() > 1) {
    out += "{";
    for (size_t i = 0; i < o.names.size(); ++i) out += (i ? "," : "") + o.names[i];
    out += "}";
  } else {
    out += o.names[0];
  }
  return out + "'[" + ZshBracketed(Short(o.description)) + "]" + message + "'";
}

// Text for roff: backslashes and hyphens escaped, no line taken for a request.
std::string Roff(const std::string& text) {
  std::string out;
  // Starts true because callers put the text at the beginning of a line, where a leading dot or
  // quote would be read as a request.
  bool line_start = true;
  for (char c : text) {
    // \& prints nothing but moves the dot off the start of the line: ".exe files" becomes "\&.exe
    // files".
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    // Newlines are kept, so each line of a longer text, such as a command's footer, gets the same
    // guard.
    line_start = c == '\n';
  }
  return out;
}

// The word shown after an option in the man page. A flag gives an empty string, which ManCommands
// takes as nothing to add; a set lists its members as a|b.
std::string ManValue(const ArgumentDoc& o) {
  switch (o.value) {
    case ArgumentValue::None: return "";
    case ArgumentValue::File: return "FILE";
    case ArgumentValue::Directory: return "DIR";
    case ArgumentValue::Choice: {
      std::string out;
      for (const std::string& c : o.choices) out += (out.empty() ? "" : "|") + c;
      return out;
    }
    default: return o.value_name;
  }
}

// roff takes the line after .TP as the tag and what follows as the indented body. The term comes
// in with its font marks and its names already escaped, so escaping it again here would print the
// marks.
void ManItem(std::ostringstream& s, const std::string& term, const std::string& description) {
  s << ".TP\n" << term << "\n" << Roff(description) << "\n";
}

}  // namespace

// Walks the live CLI11 objects once and copies what the writers need, so they work on plain data.
// It goes one level deep: the program's options, then each subcommand's arguments.
CommandLineDoc CommandLineDocOf(const CLI::App& app) {
  CommandLineDoc model;
  model.program = app.get_name();
  AddOptions(app, &model.options, nullptr);
  // Without a filter CLI11 returns just the subcommands that were parsed on this run. A filter
  // that accepts everything gives all that are defined.
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    CommandDoc command;
    command.name = sub->get_name();
    command.description = sub->get_description();
    command.footer = sub->get_footer();
    // A command that lets unknown arguments through is taken as one that hands them to another
    // program, so the arguments collected here may not be the full list. ReadHelp can replace
    // them.
    command.delegated = sub->get_allow_extras();
    AddOptions(*sub, &command.options, &command.positionals);
    model.commands.push_back(command);
  }
  return model;
}

// The script finds the command word, sets options, valued and positionals for it, and then tries
// in turn: the value of the option just before the cursor, an option name, and a positional
// argument.
std::string BashCompletion(const CommandLineDoc& model) {
  std::vector<std::string> names, top;
  for (const CommandDoc& c : model.commands) names.push_back(c.name);
  for (const ArgumentDoc& o : model.options) top.insert(top.end(), o.names.begin(), o.names.end());
  std::ostringstream s;
  // In the helper, IFS is a newline so that a file name with blanks stays one word, and the errors
  // of compopt are dropped for a bash that lacks it. The command is the first word that does not
  // begin with a dash; until there is one, commands and program options are offered.
  s << "# bash completion for " << model.program << ", written by " << model.program << " from its command line\n"
    << "_pictavo_files() {\n"
    << "  local IFS=$'\\n'\n"
    << "  COMPREPLY=($(compgen \"$1\" -- \"$cur\"))\n"
    << "  compopt -o filenames 2>/dev/null\n"
    << "}\n\n"
    << "_" << model.program << "() {\n"
    << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} i command=\"\"\n"
    << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
    << "    [[ ${COMP_WORDS[i]} != -* ]] && { command=${COMP_WORDS[i]}; break; }\n"
    << "  done\n"
    << "  if [[ -z $command ]]; then\n"
    << "    COMPREPLY=($(compgen -W '" << Quoted(Join(names) + " " + Join(top)) << "' -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  local options=\"\" valued=\"\" positionals=()\n"
    << "  case $command in\n";
  for (const CommandDoc& c : model.commands) {
    std::vector<std::string> all, valued, kinds;
    for (const ArgumentDoc& o : c.options) {
      all.insert(all.end(), o.names.begin(), o.names.end());
      // These are the names that use up the next word. The script needs them to skip an option's
      // value when it counts positionals.
      if (o.value != ArgumentValue::None) valued.insert(valued.end(), o.names.begin(), o.names.end());
    }
    s << "    " << c.name << ")\n"
      << "      options='" << Quoted(Join(all)) << "' valued='" << Quoted(Join(valued)) << "'\n";
    // The index is the argument's place on the command line, starting at 0 to match the script's
    // counter n.
    for (size_t i = 0; i < c.positionals.size(); ++i)
      s << "      positionals[" << i << "]=\"" << BashValue(c.positionals[i]) << "\"\n";
    s << "      case $prev in\n";
    // If the word before the cursor is an option with a value, the current word is that value, so
    // the branch returns before the word can be taken for an option or a positional.
    for (const ArgumentDoc& o : c.options)
      if (o.value != ArgumentValue::None) {
        std::string pattern;
        for (const std::string& n : o.names) pattern += (pattern.empty() ? "" : "|") + n;
        s << "        " << pattern << ") " << BashValue(o) << "; return ;;\n";
      }
    s << "      esac\n"
      << "      ;;\n";
  }
  // An unknown command offers nothing. For "pictavo NAME -o out in" and a new word, the loop sees
  // -o, skips out as its value and counts in, so n is 1 and the second positional's code runs.
  s << "    *) return ;;\n"
    << "  esac\n"
    << "  if [[ $cur == -* ]]; then\n"
    << "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
    << "    return\n"
    << "  fi\n"
    << "  # Which positional argument this is: the words after the command that are neither\n"
    << "  # options nor their values.\n"
    << "  local n=0 j\n"
    << "  for ((j = i + 1; j < COMP_CWORD; j++)); do\n"
    << "    if [[ ${COMP_WORDS[j]} == -* ]]; then\n"
    << "      [[ \" $valued \" == *\" ${COMP_WORDS[j]} \"* ]] && ((j++))\n"
    << "    else\n"
    << "      ((n++))\n"
    << "    fi\n"
    << "  done\n"
    << "  if ((n < ${#positionals[@]})); then eval \"${positionals[n]}\"; else COMPREPLY=(); fi\n"
    << "}\n"
    << "complete -F _" << model.program << " " << model.program << "\n";
  return s.str();
}

// The outer _arguments call completes the program's options and the command's name, then sets
// state; the case on state either lists the commands or runs a second _arguments for the one
// chosen.
std::string ZshCompletion(const CommandLineDoc& model) {
  std::ostringstream s;
  s << "#compdef " << model.program << "\n"
    << "# zsh completion for " << model.program << ", written by " << model.program << " from its command line\n"
    << "_" << model.program << "() {\n"
    << "  local curcontext=$curcontext state line\n"
    << "  typeset -A opt_args\n"
    << "  _arguments -C \\\n";
  // The list "(- :)" excludes all other options and arguments, so nothing more is offered after
  // one of the program's own options.
  for (const ArgumentDoc& o : model.options) s << "    " << ZshArgument(o, "(- :)") << " \\\n";
  // The double colon in the second entry narrows zsh's words to the command and what follows it,
  // so the inner _arguments counts from the command's own first argument.
  s << "    '1:command:->command' \\\n"
    << "    '*::argument:->argument'\n"
    << "  case $state in\n"
    << "    command)\n"
    << "      local -a commands=(\n";
  // _describe splits each entry at its first colon, the name before it and the description after.
  for (const CommandDoc& c : model.commands) s << "        '" << c.name << ":" << Quoted(Short(c.description)) << "'\n";
  s << "      )\n"
    << "      _describe -t commands '" << model.program << " command' commands\n"
    << "      ;;\n"
    << "    argument)\n"
    << "      case $line[1] in\n";
  for (const CommandDoc& c : model.commands) {
    s << "        " << c.name << ")\n"
      << "          _arguments";
    for (const ArgumentDoc& o : c.options) s << " \\\n            " << ZshArgument(o);
    // _arguments numbers positionals from 1, hence i + 1.
    for (size_t i = 0; i < c.positionals.size(); ++i) {
      const ArgumentDoc& p = c.positionals[i];
      s << " \\\n            '" << i + 1 << ":" << ZshMessage(Short(p.description)) << ":" << ZshAction(p) << "'";
    }
    s << "\n          ;;\n";
  }
  // The closing line calls the function because zsh loads this file as the function's body on
  // first use: that run would otherwise define the function and complete nothing.
  s << "      esac\n"
    << "      ;;\n"
    << "  esac\n"
    << "}\n"
    << "_" << model.program << " \"$@\"\n";
  return s.str();
}

std::string HelpOfCommand(const std::string& name) {
  std::error_code ec;
  // The link leads to the running program itself, so the help comes from this very build whatever
  // PATH or the current directory is.
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return "";
  // popen hands the text to a shell, so the path and the name are both quoted. Error output is
  // dropped so that it cannot mix with the help on the terminal.
  std::string command = "'" + Quoted(self) + "' '" + Quoted(name) + "' --help 2>/dev/null";
  std::string help;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // A read may return less than a full buffer, and the buffer has no terminator, so exactly n
    // bytes are added each time.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) help.append(buffer, n);
    ::pclose(pipe);
  }
  return help;
}

void ReadHelp(const std::string& help, CommandDoc* command) {
  // CLI11 writes each entry as two blanks and the names and type padded to a column of 30, then
  // the description, which goes to the next line when the names and type reach the column
  // (--cycles INT:INT in [1 - 1000]); so the names end at the first run of two blanks, or at the
  // blank that pads them to the column.
  constexpr size_t kColumn = 30;
  // The lists are replaced, not added to; the command's name, description and footer stay as they
  // were.
  command->options.clear();
  command->positionals.clear();
  // Null means outside both lists. The usage text and other sections are passed over in that
  // state.
  std::vector<ArgumentDoc>* section = nullptr;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Positionals:")
      section = &command->positionals;
    else if (line == "Options:")
      section = &command->options;
    else if (line.empty() || line[0] != ' ')
      section = nullptr;
    // Checking for three characters first keeps line[2] below within the line.
    if (!section || line.size() < 3 || line.rfind("  ", 0) != 0) continue;
    if (line[2] == ' ') {  // the description of the entry above, or more of it
      if (!section->empty()) {
        // The wrapped pieces are joined by one blank, and a description that starts on the line
        // after its names gets none in front.
        std::string more = line.substr(line.find_first_not_of(' '));
        section->back().description += (section->back().description.empty() ? "" : " ") + more;
      }
      continue;
    }
    size_t gap = line.find("  ", 2);
    // Names and type of 27 characters fill indexes 2 to 28 and leave one blank at 29, which the
    // search for two blanks would miss. In the --cycles example index 29 holds a digit, so the
    // whole line counts as names and type.
    if (line.size() > kColumn && line[kColumn - 1] == ' ') gap = std::min(gap, kColumn - 1);
    std::string head = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2), description;
    if (gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos)
      description = line.substr(line.find_first_not_of(' ', gap));
    head.erase(head.find_last_not_of(' ') + 1);
    // "-o,--output FILE" splits at its first blank into the names "-o,--output" and the type
    // "FILE".
    std::string names = head.substr(0, head.find(' '));
    std::string type = names.size() < head.size() ? head.substr(names.size() + 1) : "";
    ArgumentDoc o;
    o.description = description;
    if (section == &command->options) {
      std::stringstream split(names);
      for (std::string n; std::getline(split, n, ',');) o.names.push_back(n);
    } else {
      // For a positional, CLI11 prints REQUIRED after the type. Its names stay empty, which is how
      // Classify knows to use the printed name as value_name.
      o.required = type.find("REQUIRED") != std::string::npos;
    }
    // No type in the help means a flag, and its value stays None. This comes last because Classify
    // reads the names and description set above.
    if (!type.empty()) Classify(type, names, &o);
    section->push_back(o);
  }
}

std::string ManCommands(const CommandLineDoc& doc) {
  std::ostringstream s;
  s << ".SH COMMANDS\n";
  for (const CommandDoc& c : doc.commands) {
    // Holds pointers into doc, which does not change here. --help is left out, so a command with
    // no other option gets no "[options]" in its usage line.
    std::vector<const ArgumentDoc*> options;
    for (const ArgumentDoc& o : c.options)
      if (std::find(o.names.begin(), o.names.end(), "--help") == o.names.end()) options.push_back(&o);
    std::string usage = "\\fB" + Roff(doc.program + " " + c.name) + "\\fR";
    if (!options.empty()) usage += " [\\fIoptions\\fR]";
    // A required argument stands bare and an optional one in brackets, by the usual man page
    // custom.
    for (const ArgumentDoc& p : c.positionals)
      usage += p.required ? " \\fI" + Roff(p.value_name) + "\\fR" : " [\\fI" + Roff(p.value_name) + "\\fR]";
    s << ".TP\n" << usage << "\n" << Roff(c.description) << "\n";
    if (!c.footer.empty()) s << ".IP\n" << Roff(c.footer) << "\n";
    // .RS and .RE indent the arguments below their command. They must stay paired, or the commands
    // that follow would drift to the right.
    s << ".RS\n";
    for (const ArgumentDoc& p : c.positionals) ManItem(s, "\\fI" + Roff(p.value_name) + "\\fR", p.description);
    for (const ArgumentDoc* o : options) {
      std::string term;
      // The term comes out as "-o, --output FILE", names in bold and the value in italics, with
      // the font set back after each part.
      for (const std::string& n : o->names) term += (term.empty() ? "" : ", ") + std::string("\\fB") + Roff(n) + "\\fR";
      std::string value = ManValue(*o);
      if (!value.empty()) term += " \\fI" + Roff(value) + "\\fR";
      ManItem(s, term, o->description);
    }
    s << ".RE\n";
  }
  return s.str();
}

}  // namespace tools
