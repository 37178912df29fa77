// pictavo web: the pages that play shows in a browser through the <pictavo-show> element, the
// drop page, and the page of one file that carries everything; where the built WebAssembly
// player is; and the command's options.
#pragma once
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tools {

// The files of the WebAssembly player (make web builds them): the module script that pages
// load, and the player it compiles once for every show on a page.
inline constexpr char kWebPlayerScript[] = "pictavo-show.js";
inline constexpr char kWebPlayerWasm[] = "pictavo-web.wasm";

// The directory of the WebAssembly player: the given one, else $PICTAVO_WEB_PLAYER, else beside
// this program, in ../share/pictavo/web (installed) or in ../../web/player (the web build tree
// beside this program's build tree).
bool FindWebPlayer(const std::string& given, std::string* dir, std::string* error);

// Text with & < > " ' written as HTML character references.
std::string HtmlEscaped(const std::string& text);
// A file name as one segment of a URL path: everything but letters, digits and -._~ escaped.
std::string UrlPathSegment(const std::string& name);

// The <pictavo-show> element for the show at src (a URL relative to the page), running under
// name, with its poster when one is given and extra attributes (each with a leading blank).
std::string ShowElementHtml(const std::string& src, const std::string& name, const std::string& poster,
                            const std::string& extra);
// The poster of a show: its first slide at width x height (4:3 for the screen's shape) as an
// indexed PNG, each pixel the screen's pixel under it; empty when the first slide cannot be drawn.
std::vector<uint8_t> ShowPosterPng(const std::vector<uint8_t>& show, uint32_t width, uint32_t height);

// pictavo web: a page with one element for each show (named as for stamp; name only with one
// show), or with drop the page that plays any show file dropped on it; written into dir with
// the player's script and .wasm, each show and its poster, or with single_file as one page.
struct WebRequest {
  std::vector<std::string> shows;
  bool drop = false;
  bool single_file = false;
  std::string dir;
  std::optional<std::string> name;
  std::string web_player;
  bool force = false;
};
int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err);

}  // namespace tools
