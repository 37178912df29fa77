// The parts of a web page of a show that pictavo web puts together: where the built WebAssembly
// player is, and the page made from its template.
#pragma once
#include <string>

namespace tools {

// The files of the WebAssembly player (make web builds them).
inline constexpr char kWebPlayerScript[] = "pictavo-web.js";
inline constexpr char kWebPlayerWasm[] = "pictavo-web.wasm";
inline constexpr char kWebShowTemplate[] = "show.html";
inline constexpr char kWebOpenTemplate[] = "open.html";

// The directory of the WebAssembly player: the given one, else $PICTAVO_WEB_PLAYER, else beside
// this program, in ../share/pictavo/web (installed) or in ../../web/player (the web build tree
// beside this program's build tree).
bool FindWebPlayer(const std::string& given, std::string* dir, std::string* error);

// Text with & < > " ' written as HTML character references.
std::string HtmlEscaped(const std::string& text);

// The page template with @TITLE@ and @SHOW_FILE@ replaced by the escaped title and file name.
std::string WebPage(const std::string& page_template, const std::string& title, const std::string& show_file);

}  // namespace tools
