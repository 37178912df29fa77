// A small scanner of TOML's lexical shapes: strings (basic, literal, and their multi-line forms),
// comments, keys and brackets. It need not judge the text, which the parser does after it; it
// only has to count no level fewer than the parser would descend.
#include "authoring/manifest_nesting.h"

#include <vector>

namespace authoring {

namespace {

struct Scanner {
  std::string_view text;
  int limit = 0;
  size_t at = 0;
  int line = 1;
  // The open arrays ('[') and inline tables ('{') of the value being read, and for each inline
  // table the dots of the key being read inside it.
  std::vector<char> open;
  std::vector<int> inline_key_dots;
  int key_dots = 0;    // of the statement's key or table header
  bool in_key = true;  // reading a key, not a value
  int deepest_line = 0;

  bool Starts(std::string_view s) const { return text.substr(at, s.size()) == s; }

  void Check() {
    int depth = key_dots + int(open.size()) + 1;
    for (int dots : inline_key_dots) depth += dots;
    if (depth > limit && deepest_line == 0) deepest_line = line;
  }

  // Past a string that starts at the quote here, counting the lines it spans.
  void SkipString() {
    char quote = text[at];
    bool multi = Starts(std::string_view(quote == '"' ? "\"\"\"" : "'''"));
    at += multi ? 3 : 1;
    while (at < text.size()) {
      char c = text[at];
      if (c == '\n') {
        ++line;
        if (!multi) return;  // the parser refuses it; the line counts on
      }
      if (c == '\\' && quote == '"') {
        at += 2;
        continue;
      }
      if (c == quote && (!multi || Starts(std::string_view(quote == '"' ? "\"\"\"" : "'''")))) {
        at += multi ? 3 : 1;
        return;
      }
      ++at;
    }
  }

  void EndOfStatement() {
    key_dots = 0;
    in_key = true;
  }

  void Step() {
    char c = text[at];
    if (c == '"' || c == '\'') return SkipString();
    ++at;
    switch (c) {
      case '#':
        while (at < text.size() && text[at] != '\n') ++at;
        return;
      case '\n':
        ++line;
        if (open.empty()) EndOfStatement();
        return;
      case '.':
        if (!in_key) return;  // a number's point
        if (inline_key_dots.empty() || open.empty() || open.back() != '{')
          ++key_dots;
        else
          ++inline_key_dots.back();
        return Check();
      case '=': in_key = false; return;
      case '[':
        // At the start of a statement a bracket opens a table header, whose dots are its levels;
        // a second bracket makes it an array of tables, one level more.
        if (open.empty() && in_key) {
          if (at >= 2 && text[at - 2] == '[') ++key_dots;
          return Check();
        }
        open.push_back('[');
        return Check();
      case '{':
        open.push_back('{');
        inline_key_dots.push_back(0);
        in_key = true;
        return Check();
      case ']':
      case '}':
        if (!open.empty() && open.back() == (c == ']' ? '[' : '{')) {
          if (open.back() == '{') inline_key_dots.pop_back();
          open.pop_back();
        }
        in_key = false;
        return;
      case ',':
        if (!open.empty() && open.back() == '{') {
          inline_key_dots.back() = 0;
          in_key = true;
        }
        return;
      default: return;
    }
  }
};

}  // namespace

int LineNestedDeeperThan(std::string_view text, int limit) {
  Scanner scanner;
  scanner.text = text;
  scanner.limit = limit;
  while (scanner.at < text.size() && scanner.deepest_line == 0) scanner.Step();
  return scanner.deepest_line;
}

}  // namespace authoring
