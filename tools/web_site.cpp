// Finding the WebAssembly player and filling in its page template.
#include "tools/web_site.h"

#include <cstdlib>
#include <filesystem>

#include "tools/installed_files.h"

namespace fs = std::filesystem;

namespace tools {

namespace {

bool HoldsWebPlayer(const fs::path& dir) {
  std::error_code ec;
  for (const char* name : {kWebPlayerScript, kWebPlayerWasm, kWebShowTemplate, kWebOpenTemplate})
    if (!fs::is_regular_file(dir / name, ec)) return false;
  return true;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

}  // namespace

bool FindWebPlayer(const std::string& given, std::string* dir, std::string* error) {
  InstalledFile web_player{
      .given = given,
      .option = "--web-player",
      .variable = "PICTAVO_WEB_PLAYER",
      .absent = "no web player there",
      .absent_detail = std::string(kWebPlayerScript) + ", " + kWebPlayerWasm + ", " + kWebShowTemplate + " and " +
                       kWebOpenTemplate,
      .beside = {"", fs::path("..") / "share" / "pictavo" / "web", fs::path("..") / ".." / "web" / "player"},
      .usable = HoldsWebPlayer,
      .not_found = "cannot find the web player (pictavo-web.js and its files) beside pictavo, in "
                   "../share/pictavo/web or in ../../web/player; build it with make web, or name its directory "
                   "with --web-player DIR or PICTAVO_WEB_PLAYER"};
  return FindInstalled(web_player, dir, error);
}

std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string WebPage(const std::string& page_template, const std::string& title, const std::string& show_file) {
  std::string page = page_template;
  ReplaceAll(&page, "@TITLE@", HtmlEscaped(title));
  ReplaceAll(&page, "@SHOW_FILE@", HtmlEscaped(show_file));
  return page;
}

}  // namespace tools
