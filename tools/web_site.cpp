// pictavo web: finding the WebAssembly player, the pages around <pictavo-show>, and the command.
// Pages name each show in the element (its name attribute), so one player file serves every
// show; the player names itself in memory at each start.
#include "tools/web_site.h"

#include <filesystem>
#include <set>

#include "authoring/show_writer.h"
#include "platform/vga.h"
#include "tools/commands.h"
#include "tools/installed_files.h"
#include "tools/messages.h"
#include "tools/output_files.h"
#include "tools/player_template.h"
#include "authoring/png_io.h"
#include "inspect/show_reader.h"

namespace fs = std::filesystem;

namespace tools {

using namespace authoring;
using namespace inspect;

namespace {

// The poster: the first slide at 4:3, each of the 320 x 200 pixels taking 2 x 2.4 pixels.
constexpr uint32_t kPosterWidth = 640, kPosterHeight = 480;

// Both files must be there: a directory with the script but no .wasm does not count. The
// error_code overload makes a missing or unreadable path a plain false instead of an exception.
bool HoldsWebPlayer(const fs::path& dir) {
  std::error_code ec;
  for (const char* name : {kWebPlayerScript, kWebPlayerWasm})
    if (!fs::is_regular_file(dir / name, ec)) return false;
  return true;
}

// Three bytes become four digits of 6 bits each, and a short last group is filled up with =. The
// single byte 0x4D gives v = 0x4D0000, digits 19 and 16, so "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// A show as a page carries it.
struct PageShow {
  std::string source;  // the file it was read from
  // Names the element as well as the show's files in the output directory, so RunWeb accepts each
  // name once.
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> poster;  // PNG, empty when the first slide cannot be drawn
  // Printed as warnings once the page is written; they do not stop it.
  std::vector<ShowProblem> problems;
};

// A poster is optional, so a slide that cannot be drawn and a failed encoding both give empty
// bytes and no message. Callers test for empty and leave the poster out.
std::vector<uint8_t> PosterPng(const std::vector<uint8_t>& show, const ShowInspection& inspection,
                               uint32_t width = kPosterWidth, uint32_t height = kPosterHeight) {
  // The empty() test must stay ahead of the slides[0] tests, which would otherwise read past the
  // end of the list.
  if (inspection.not_a_show || inspection.slides.empty() || inspection.slides[0].has_problem ||
      !inspection.slides[0].block_in_file)
    return {};
  const SlideInfo& first = inspection.slides[0];
  std::vector<uint8_t> pixels = DecodeSlide(show, first);
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.palette.resize(kDacEntries);
  for (int i = 0; i < kDacEntries; ++i)
    for (int c = 0; c < 3; ++c)
      image.palette[size_t(i)][size_t(c)] = DacLevelTo8Bit(first.record.Palette.levels[i * 3 + c]);
  // The image keeps palette indices, so scaling has to pick whole pixels: the average of two
  // indices would name an unrelated colour.
  image.indices.resize(size_t(width) * height);
  // Integer division picks the source pixel and stays inside the frame: at 640 x 480 the last row
  // is 479 * 200 / 480 = 199 and the last column 639 * 320 / 640 = 319. Rows repeat 3, 2, 3, 2, 2
  // times, which makes the 2.4 on average.
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      image.indices[size_t(y) * width + x] =
          pixels[size_t(y * kFrameHeight / height) * kFrameWidth + x * kFrameWidth / width];
  std::vector<uint8_t> png;
  std::string error;
  if (!EncodeIndexedPng(image, &png, &error)) return {};
  return png;
}

// Fails only when the file cannot be read or no name can be made, with the reason on err. A show
// with problems still loads, perhaps with no poster. The same given name would go to every show,
// which is why CheckRequest allows it with one show only.
bool LoadShow(const std::string& path, const std::optional<std::string>& given, PageShow* show, std::ostream& err) {
  if (!ReadShowInput(path, &show->bytes, err)) return false;
  std::string error;
  if (!StampName(path, given, &show->name, &error)) {
    Say(err, "pictavo: ", error);
    return false;
  }
  show->source = path;
  ShowInspection inspection = InspectShow(show->bytes);
  show->problems = inspection.problems;
  show->poster = PosterPng(show->bytes, inspection);
  return true;
}

// The links in the page and the output paths in RunWeb both come from these two functions, so they
// have to change together. ShowElement escapes the result for a URL; the paths take it as it is.
std::string ShowFileName(const PageShow& show) { return show.name + ".exe"; }
std::string PosterFileName(const PageShow& show) { return show.name + ".png"; }

// The element of a show: its file beside the page, or inlined in a page of one file.
std::string ShowElement(const PageShow& show, bool single_file, const std::string& extra) {
  std::string src =
      single_file ? "data:application/octet-stream;base64," + Base64(show.bytes) : UrlPathSegment(ShowFileName(show));
  // A page of one file gets no poster attribute, since RunWeb writes no poster file beside it.
  return ShowElementHtml(src, show.name,
                         !single_file && !show.poster.empty() ? UrlPathSegment(PosterFileName(show)) : "", extra);
}

std::string EmbedComment(const std::vector<PageShow>& shows) {
  std::string files = std::string(kWebPlayerScript) + ", " + kWebPlayerWasm;
  // Escaping turns > into &gt;, so a name with --> in it does not end the HTML comment early.
  for (const PageShow& show : shows) files += ", " + HtmlEscaped(ShowFileName(show));
  std::string comment = "<!-- To show these in a page of your own, put " + files +
                        " (and the posters) beside it and write:\n  <script type=\"module\" src=\"" + kWebPlayerScript +
                        "\"></script>\n";
  // Passes false even for a page of one file: the example then shows short file names instead of
  // repeating each show in base64.
  for (const PageShow& show : shows) comment += "  " + ShowElement(show, false, "") + "\n";
  return comment + "-->\n";
}

// The module script, inline in a page of one file (with the player as a data: URL) or beside it.
std::string ScriptTag(const std::string& script, const std::vector<uint8_t>& wasm, bool single_file,
                      const std::string& then) {
  if (!single_file) {
    // With nothing to run afterwards, loading the module is enough. Otherwise an inline module has
    // to import openDropPage by name, because a module's names are not global.
    if (then.empty()) return std::string("<script type=\"module\" src=\"") + kWebPlayerScript + "\"></script>\n";
    return std::string("<script type=\"module\">\nimport { openDropPage } from './") + kWebPlayerScript + "';\n" +
           then + "\n</script>\n";
  }
  // The bundle's text and the added lines share one module scope, so playerSource and openDropPage
  // must be top-level names in the script and need no import. The URL is set before the code in
  // then runs, so that code finds the inlined player.
  return "<script type=\"module\">\n" + script + "\nplayerSource.url = 'data:application/wasm;base64," + Base64(wasm) +
         "';\n" + then + "\n</script>\n";
}

// Leaves <head> open so that callers can add scripts and must close it themselves. The title is
// escaped but the style goes in as it is. The empty data: icon keeps the browser from asking the
// server for a favicon.
std::string PageHead(const std::string& title, const std::string& style) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"icon\" href=\"data:,\">\n<title>" +
         HtmlEscaped(title) + "</title>\n<style>" + style + "</style>\n";
}

// One show fills the window and has the focus, so its keys work at once; several stand one
// below the other at the width of the page, with their names.
std::string ShowsPage(const std::vector<PageShow>& shows, const std::string& script, const std::vector<uint8_t>& wasm,
                      bool single_file) {
  const bool one = shows.size() == 1;
  std::string title = one ? shows[0].name : "Pictavo shows";
  std::string style = one ? "html,body{margin:0;height:100%;background:#000}"
                            "pictavo-show.page{position:fixed;inset:0;width:auto;height:auto;aspect-ratio:auto}"
                          : "html{background:#111;color:#ccc;font-family:sans-serif}"
                            "main{max-width:960px;margin:0 auto;padding:1em}figure{margin:0 0 2em}"
                            "figcaption{padding:.4em 0}";
  // The script may stand in the head, ahead of the elements: module scripts are deferred until the
  // document has been parsed.
  std::string page =
      PageHead(title, style) + EmbedComment(shows) + ScriptTag(script, wasm, single_file, "") + "</head>\n<body>\n";
  if (one) {
    // tabindex makes the element able to take the focus. The focus call is a module too, because
    // deferred modules run in document order, so it comes after the player's script in the head.
    page += ShowElement(shows[0], single_file, " class=\"page\" tabindex=\"0\"") + "\n" +
            "<script type=\"module\">document.querySelector('pictavo-show').focus();</script>\n";
  } else {
    page += "<main>\n";
    for (const PageShow& show : shows)
      page += "<figure>" + ShowElement(show, single_file, "") + "<figcaption>" + HtmlEscaped(show.name) +
              "</figcaption></figure>\n";
    page += "</main>\n";
  }
  return page + "</body>\n</html>\n";
}

// The non-empty last argument makes ScriptTag choose the form that can call openDropPage.
std::string DropPage(const std::string& script, const std::vector<uint8_t>& wasm, bool single_file) {
  return PageHead("Pictavo", "html,body{margin:0;height:100%;background:#000}") + "</head>\n<body>\n" +
         ScriptTag(script, wasm, single_file, "openDropPage();") + "</body>\n</html>\n";
}

// A script inlined in a page ends at the first "</script"; the bundle must hold none.
bool Inlinable(const std::string& script) {
  std::string lower = script;
  // HTML matches the end tag in any case, so </SCRIPT counts too. <!-- is refused because, with a
  // <script after it, the parser no longer ends the element at the next </script>. The uint8_t
  // cast keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  return lower.find("</script") == std::string::npos && lower.find("<!--") == std::string::npos;
}

bool CheckRequest(const WebRequest& request, std::ostream& err) {
  // Equal sides mean a contradiction: no shows and no --drop gives true == true, shows together
  // with --drop gives false == false. Exactly one of the two passes.
  if (request.shows.empty() == !request.drop) {
    Say(err, "pictavo web: give either show files or --drop");
    return false;
  }
  if (request.name && request.shows.size() > 1) {
    Say(err, "pictavo web: --name names one show; give it with one show file only");
    return false;
  }
  return true;
}

}  // namespace

std::string ShowElementHtml(const std::string& src, const std::string& name, const std::string& poster,
                            const std::string& extra) {
  // src, name and poster are escaped here, so callers pass them without HTML escaping. extra goes
  // in untouched and must already be valid attribute text.
  std::string element =
      "<pictavo-show" + extra + " src=\"" + HtmlEscaped(src) + "\" name=\"" + HtmlEscaped(name) + "\"";
  if (!poster.empty()) element += " poster=\"" + HtmlEscaped(poster) + "\"";
  return element + " controls></pictavo-show>";
}

// Inspects the bytes itself, for callers that hold no inspection; LoadShow calls PosterPng
// directly to reuse the one it has.
std::vector<uint8_t> ShowPosterPng(const std::vector<uint8_t>& show, uint32_t width, uint32_t height) {
  return PosterPng(show, InspectShow(show), width, height);
}

// HoldsWebPlayer is the test for a usable directory. The places in beside are spelled out again in
// not_found and in the help text of --web-player, so a change to one needs the others.
bool FindWebPlayer(const std::string& given, std::string* dir, std::string* error) {
  InstalledFile web_player{
      .given = given,
      .option = "--web-player",
      .variable = "PICTAVO_WEB_PLAYER",
      .absent = "no web player there",
      .absent_detail = std::string(kWebPlayerScript) + " and " + kWebPlayerWasm,
      .beside = {"", fs::path("..") / "share" / "pictavo" / "web", fs::path("..") / ".." / "web" / "player"},
      .usable = HoldsWebPlayer,
      .not_found =
          "cannot find the web player (pictavo-show.js and pictavo-web.wasm) beside pictavo, in "
          "../share/pictavo/web or in ../../web/player; build it with make web, or name its directory "
          "with --web-player DIR or PICTAVO_WEB_PLAYER"};
  return FindInstalled(web_player, dir, error);
}

// Meant for raw text, once: a second pass would turn &lt; into &amp;lt;. Both kinds of quote are
// replaced, so the result fits an attribute quoted either way. Bytes of UTF-8 characters pass
// through unchanged.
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

// Works byte by byte: a blank becomes %20, a slash %2F, so the name stays one segment, and a
// two-byte UTF-8 character becomes two escapes.
std::string UrlPathSegment(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    // The cast matters twice: isalnum must not get a negative value, and u >> 4 must stay within 0
    // to 15 to index kHex.
    uint8_t u = uint8_t(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Loads and checks everything in memory first and touches the output directory only at the end, so
// a refused request or a bad input leaves nothing written. A contradictory request gives
// kExitUsage, every later failure kExitBadInput.
int RunWeb(const WebRequest& request, std::ostream& out, std::ostream& err) {
  if (!CheckRequest(request, err)) return kExitUsage;
  std::vector<PageShow> shows(request.shows.size());
  std::set<std::string> names;
  for (size_t i = 0; i < shows.size(); ++i) {
    if (!LoadShow(request.shows[i], request.name, &shows[i], err)) return kExitBadInput;
    // Two shows of one name would both be written as the same .exe and .png in the output
    // directory.
    if (!names.insert(shows[i].name).second) {
      Say(err, "pictavo: ", request.shows[i], ": another show is named ", shows[i].name,
          " too; a page holds each name once");
      return kExitBadInput;
    }
  }
  std::string player_dir, error;
  if (!FindWebPlayer(request.web_player, &player_dir, &error)) {
    Say(err, "pictavo: ", error);
    return kExitBadInput;
  }
  std::vector<uint8_t> script, wasm;
  if (!ReadInput(PathIn(player_dir, kWebPlayerScript), authoring::kPlayerFileInput, &script, err) ||
      !ReadInput(PathIn(player_dir, kWebPlayerWasm), authoring::kPlayerFileInput, &wasm, err))
    return kExitBadInput;
  std::string script_text(script.begin(), script.end());
  // Only inlining is affected: in its own file the script may hold either text.
  if (request.single_file && !Inlinable(script_text)) {
    Say(err, "pictavo: ", PathIn(player_dir, kWebPlayerScript), ": holds </script or <!--, so it cannot be inlined");
    return kExitBadInput;
  }
  std::string page = request.drop ? DropPage(script_text, wasm, request.single_file)
                                  : ShowsPage(shows, script_text, wasm, request.single_file);
  std::vector<Output> outputs;
  outputs.push_back(
      {PathIn(request.dir, "index.html"), std::vector<uint8_t>(page.begin(), page.end()), kPlainFileMode});
  if (!request.single_file) {
    // The page already carries what it needs of script and wasm, so their bytes can be moved out
    // from here on.
    outputs.push_back({PathIn(request.dir, kWebPlayerScript), std::move(script), kPlainFileMode});
    outputs.push_back({PathIn(request.dir, kWebPlayerWasm), std::move(wasm), kPlainFileMode});
    for (PageShow& show : shows) {
      std::string show_path = PathIn(request.dir, ShowFileName(show));
      // The show already in its place is left as it is: nothing writes to a show file.
      if (!SamePath(show_path, show.source)) outputs.push_back({show_path, show.bytes, kPlainFileMode});
      // This empties show.poster, which ShowElement tests to decide on the poster attribute, so
      // the page must be built before this loop.
      if (!show.poster.empty())
        outputs.push_back({PathIn(request.dir, PosterFileName(show)), std::move(show.poster), kPlainFileMode});
    }
  }
  // Guards the files just read, as when the output directory is the player's own. A show already
  // in its place was left out of outputs above, so it does not trip this check.
  std::vector<std::string> inputs = {PathIn(player_dir, kWebPlayerScript), PathIn(player_dir, kWebPlayerWasm)};
  for (const PageShow& show : shows) inputs.push_back(show.source);
  for (const Output& output : outputs)
    if (OutputIsInput(output.path, inputs, err)) return kExitBadInput;
  // The directory is made only after every check has passed. When writing fails, Undo is called on
  // what MakeDirectory recorded in made.
  MadeDirectories made;
  if (!MakeDirectory(request.dir, &made, err)) return kExitBadInput;
  if (!WriteOutputs(outputs, request.force, err)) {
    made.Undo();
    return kExitBadInput;
  }
  // drop is tested first, because shows is empty then and the last case would report 0 shows.
  std::string what = request.drop        ? "the drop page"
                     : shows.size() == 1 ? "the page of " + ShowFileName(shows[0])
                                         : "the page of " + std::to_string(shows.size()) + " shows";
  Say(out, "wrote ", what, ", ", PathIn(request.dir, "index.html"),
      request.single_file ? ", as one file" : ", and its player");
  // The page plays each show as the player would, stops included.
  for (const PageShow& show : shows)
    for (const ShowProblem& p : show.problems) Say(err, "pictavo: warning: ", show.name, ": ", p.message);
  // Warnings do not change the exit code, since the page has been written.
  return kExitOk;
}

}  // namespace tools
