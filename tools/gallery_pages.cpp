// Pages work without a server and without any other origin: every file they load lies in the
// site, the index's search, sort and filter run on the cards in the page, and every control is
// a link, a field or a list that the keyboard reaches in order.
#include "tools/gallery_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "authoring/duration_text.h"
#include "tools/commands.h"
#include "tools/web_site.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

using inspect::CatalogueRecord;
using inspect::CatalogueSlide;

// Called where plain text enters the markup and not earlier: SlideAlt, PosterAlt, SearchText and
// SheetAlt return plain text, so their callers escape it, and escaping inside them would do it
// twice.
std::string H(const std::string& text) { return HtmlEscaped(text); }

// The class names are those the functions below write, so the two change together. The 4/3 ratio
// matches the 320 by 240 of the posters and holds a card's height before its picture loads. The
// text must not contain a closing parenthesis followed by a double quote, which would end the raw
// string.
constexpr char kStyle[] = R"(html{background:#15161a;color:#ddd;font:16px/1.4 system-ui,sans-serif}
body{margin:0 auto;max-width:1200px;padding:0 1em 2em}
a{color:#9cf}a:focus-visible,input:focus-visible,select:focus-visible,pictavo-show:focus-visible{outline:3px solid #fc3;outline-offset:2px}
.controls{display:flex;flex-wrap:wrap;gap:1em}.controls input,.controls select{font:inherit}
.cards{list-style:none;padding:0;display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:1.2em}
.card{background:#22242a;border-radius:6px;padding:.6em}.card[hidden]{display:none}
.card img{display:block;width:100%;height:auto;aspect-ratio:4/3;background:#000}
.card .title{display:block;font-weight:bold;margin-top:.4em}.card p{margin:.3em 0}
.badge{background:#a22;color:#fff;border-radius:3px;padding:0 .4em;font-size:.85em}
pictavo-show.player{display:block;max-width:960px;aspect-ratio:4/3}
.sheet{max-width:100%;height:auto}
table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #444;padding:.2em .5em;text-align:left}
caption{text-align:left;font-weight:bold;padding:.3em 0}code{word-break:break-all}
)";

// The style is in every page, so a server that types .css files wrongly cannot lose it.
std::string Head(const std::string& title) {
  // The head is left open on purpose: each page adds its own script tag and closes it. The empty
  // data: icon keeps a browser from asking the server for a favicon.
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"icon\" href=\"data:,\">\n<title>" +
         H(title) + "</title>\n<style>\n" + kStyle + "</style>\n";
}

// Empty for a show without slides, where front() would be undefined.
std::string FirstDescription(const GalleryShow& show) {
  const CatalogueRecord& r = show.record();
  return r.slides.empty() ? "" : r.slides.front().description;
}

// What a picture of a slide says to someone who cannot see it: its name and description.
std::string SlideAlt(const CatalogueSlide& slide) {
  // "Beach" with "Sunset" gives "Beach: Sunset". When one of the two is empty the other stands
  // alone, without a stray colon, and when both are empty so is the result.
  if (slide.description.empty()) return slide.name;
  if (slide.name.empty()) return slide.description;
  return slide.name + ": " + slide.description;
}

std::string PosterAlt(const GalleryShow& show) {
  const CatalogueRecord& r = show.record();
  // A show without slides, or whose first slide has neither name nor description, gets no dash
  // after its title.
  std::string alt = r.slides.empty() ? "" : SlideAlt(r.slides.front());
  return "First slide of " + show.title + (alt.empty() ? "" : " \u2014 " + alt);
}

// Every text a search may find the show by.
std::string SearchText(const GalleryShow& show) {
  // The line breaks keep a search word from matching across the end of one text and the start of
  // the next, since the script splits what is typed at blanks. Every place is added, so a copy's
  // path finds the show as well.
  std::string text = show.title;
  for (const CatalogueSlide& s : show.record().slides) text += "\n" + s.name + "\n" + s.description;
  for (const CatalogueRecord& place : show.places) text += "\n" + inspect::RecordPlace(place);
  return text;
}

std::string Seconds(double s) {
  char text[32];
  // An infinite or NaN time becomes 0.000, because the script turns the text into a number and
  // subtracts it, and NaN would spoil the sort. 12.5 is written as 12.500.
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(s) ? s : 0.0);
  return text;
}

// The data- attributes are all that the index script knows of a show: it reads them as
// dataset.name, slides, seconds, damaged and search, so a name changed here must change there too.
std::string Card(const GalleryShow& show) {
  const CatalogueRecord& r = show.record();
  // Relative to the index, so the links hold when the page is opened from disk or served under
  // some prefix.
  const std::string folder = std::string(kGalleryShowsFolder) + "/" + show.id + "/";
  std::string card = "<li class=\"card\" data-name=\"" + H(show.title) + "\" data-slides=\"" +
                     std::to_string(r.slide_count) + "\" data-seconds=\"" + Seconds(r.play_seconds) +
                     "\" data-damaged=\"" + (show.damaged() ? "1" : "0") + "\" data-search=\"" + H(SearchText(show)) +
                     "\">\n<a href=\"" + folder + "index.html\"><img src=\"" + folder + kGalleryPoster +
                     "\" width=\"320\" height=\"240\" loading=\"lazy\" alt=\"" + H(PosterAlt(show)) +
                     "\"><span class=\"title\">" + H(show.title) + "</span></a>\n";
  const std::string description = FirstDescription(show);
  if (!description.empty()) card += "<p class=\"description\">" + H(description) + "</p>\n";
  card += "<p class=\"facts\">" + Count(size_t(r.slide_count), "slide") +
          " \u00b7 <span title=\"play time of one cycle\">" + inspect::PlayTimeText(r.play_seconds) + "</span>";
  if (show.damaged()) card += " <span class=\"badge\">damaged</span>";
  // places counts the first find too, so a size of 1 means there are no copies and nothing is
  // said.
  if (show.places.size() > 1) card += " \u00b7 found in " + Count(show.places.size(), "place");
  return card + "</p>\n</li>\n";
}

// Takes plain text and escapes each cell itself, so a cell cannot carry markup. With header_first
// the first cell becomes the row's header, as the two-column facts table needs.
std::string Row(const std::vector<std::string>& cells, bool header_first = false) {
  std::string row = "<tr>";
  for (size_t i = 0; i < cells.size(); ++i)
    row += (header_first && i == 0 ? "<th scope=\"row\">" : "<td>") + H(cells[i]) +
           (header_first && i == 0 ? "</th>" : "</td>");
  return row + "</tr>\n";
}

std::string FactsTable(const GalleryShow& show) {
  const CatalogueRecord& r = show.record();
  std::string table = "<table class=\"facts\">\n<caption>The show</caption>\n";
  // Shows the field itself, so a show titled after its file name still reads "(none)" here.
  table += Row({"Name field", r.name_field.value_or("(none)")}, true);
  table += Row({"Slides", std::to_string(r.slide_count)}, true);
  table += Row({"Play time", inspect::PlayTimeText(r.play_seconds) + " (one cycle)"}, true);
  table += Row({"Size", std::to_string(r.size) + " bytes"}, true);
  table += Row({"SHA-256", r.sha256}, true);
  table += Row({"State", show.damaged() ? "damaged" : "whole"}, true);
  return table + "</table>\n";
}

std::string SlidesTable(const GalleryShow& show) {
  std::string table =
      "<table class=\"slides\">\n<caption>Slides</caption>\n<thead><tr><th scope=\"col\">#</th><th "
      "scope=\"col\">Name</th><th scope=\"col\">Description</th><th scope=\"col\">Seconds</th><th "
      "scope=\"col\">In</th><th scope=\"col\">Out</th><th scope=\"col\">Change</th></tr></thead>\n<tbody>\n";
  // The cells below must stay in the order of the seven column headings above; nothing checks that
  // they agree.
  int number = 0;
  for (const CatalogueSlide& s : show.record().slides)
    table += Row({std::to_string(++number), s.name, s.description, authoring::DurationText(s.duration), s.in_effect,
                  s.out_effect, s.direct ? "direct" : "through black"});
  return table + "</tbody>\n</table>\n";
}

std::string Places(const GalleryShow& show) {
  std::string list = "<ul class=\"places\">\n";
  for (const CatalogueRecord& place : show.places) {
    // With a member, path is the archive and member the file within it; without one, path is the
    // file itself.
    list += place.member
                ? "<li>in the archive <code>" + H(place.path) + "</code> as <code>" + H(*place.member) + "</code>"
                : "<li><code>" + H(place.path) + "</code>";
    if (place.modified) {
      // The cuts need a stamp laid out like 2001-02-03T04:05:06Z, which reads as "2001-02-03
      // 04:05:06 UTC". A text shorter than 11 characters would make the second substr throw.
      const std::string stamp = inspect::TimeStampText(*place.modified);
      list +=
          ", dated <time datetime=\"" + stamp + "\">" + stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC</time>";
    }
    list += "</li>\n";
  }
  return list + "</ul>\n";
}

std::string SheetAlt(const GalleryShow& show) {
  std::string alt = "Contact sheet of " + show.title + ", every slide:";
  int number = 0;
  for (const CatalogueSlide& s : show.record().slides) alt += " " + std::to_string(++number) + ". " + SlideAlt(s) + ";";
  // Each slide ends in a semicolon and the last one becomes a full stop: "1. Beach; 2. Hills."
  // Without slides the text ends in its colon and stays as it is.
  if (!alt.empty() && alt.back() == ';') alt.back() = '.';
  return alt;
}

}  // namespace

// Only the last extension goes: TRIP.EXE gives TRIP.mp4, and PAGE.HTML.exe gives PAGE.HTML.mp4.
std::string GalleryVideoName(const GalleryShow& show, const std::string& extension) {
  return fs::path(show.file_name).stem().string() + extension;
}

std::string GalleryIndexHtml(const std::vector<GalleryShow>& shows) {
  std::vector<const GalleryShow*> order;
  for (const GalleryShow& show : shows) order.push_back(&show);
  // Sorts pointers, so the caller's order stays and no show is copied. This is the order seen
  // without the script, and it compares bytes: "Show 10" comes before "Show 2" until the script
  // sorts again by number. Equal titles keep the order they came in.
  std::stable_sort(order.begin(), order.end(),
                   [](const GalleryShow* a, const GalleryShow* b) { return a->title < b->title; });
  // The script looks up the ids search, sort, state, count and shows, and compares the option
  // values, so both sides must match. defer runs it once the cards are parsed.
  std::string page = Head("Pictavo gallery") + "<script src=\"" + kGalleryScript +
                     "\" defer></script>\n</head>\n<body>\n<header>\n<h1>Pictavo gallery</h1>\n"
                     "<div class=\"controls\" role=\"search\">\n"
                     "<label>Search <input type=\"search\" id=\"search\" placeholder=\"names, descriptions, files\" "
                     "autocomplete=\"off\"></label>\n"
                     "<label>Sort by <select id=\"sort\">\n<option value=\"name\">name</option>\n"
                     "<option value=\"slides\">slides, most first</option>\n"
                     "<option value=\"time\">play time, longest first</option>\n</select></label>\n"
                     "<label>Show <select id=\"state\">\n<option value=\"all\">all shows</option>\n"
                     "<option value=\"damaged\">damaged shows only</option>\n"
                     "<option value=\"whole\">whole shows only</option>\n</select></label>\n"
                     "</div>\n<p id=\"count\" role=\"status\" aria-live=\"polite\">" +
                     Count(shows.size(), "show") + "</p>\n</header>\n<main>\n<ul id=\"shows\" class=\"cards\">\n";
  // Nothing but cards may go into this list, as the script takes each child for a card and reads
  // its data- attributes.
  for (const GalleryShow* show : order) page += Card(*show);
  return page +
         "</ul>\n</main>\n<footer><a href=\"catalogue.json\">catalogue.json</a>: the records of every show, "
         "for other tools.</footer>\n</body>\n</html>\n";
}

// videos only adds the links; whether the files exist is not looked at here.
std::string GalleryShowHtml(const GalleryShow& show, bool videos) {
  const CatalogueRecord& r = show.record();
  const std::string label = show.title + ", slideshow: press Enter to play, any key to stop";
  // Two levels up from shows/ and the show's id is the site's root, where one player script serves
  // all the shows.
  std::string page = Head(show.title + " \u2014 Pictavo gallery") + "<script type=\"module\" src=\"../../" +
                     kWebPlayerScript +
                     "\"></script>\n</head>\n<body>\n<header><a href=\"../../index.html\">\u2190 All "
                     "shows</a></header>\n<main>\n<h1>" +
                     H(show.title) + "</h1>\n";
  // damaged() means that there are warnings, so the list below is never empty.
  if (show.damaged()) {
    page +=
        "<p><span class=\"badge\">damaged</span> The player stops where it meets these:</p>\n<ul class=\"warnings\">\n";
    for (const std::string& w : r.warnings) page += "<li>" + H(w) + "</li>\n";
    page += "</ul>\n";
  }
  // The file name is encoded as a URL for a link and then escaped for the attribute, but only
  // escaped where it is read as text. The application role asks screen readers to pass keys on to
  // the player, as the label promises.
  page += ShowElementHtml(UrlPathSegment(show.file_name), show.play_name, kGalleryPoster,
                          " class=\"player\" role=\"application\" aria-label=\"" + H(label) + "\"") +
          "\n<p class=\"downloads\">Download: <a href=\"" + H(UrlPathSegment(show.file_name)) + "\" download>" +
          H(show.file_name) + "</a> (the show, " + std::to_string(r.size) + " bytes)";
  if (videos)
    for (const char* extension : {".mp4", ".gif"})
      page += " \u00b7 <a href=\"" + H(UrlPathSegment(GalleryVideoName(show, extension))) + "\" download>" +
              H(GalleryVideoName(show, extension)) + "</a>";
  page += "</p>\n";
  // SheetAlt returns plain text and is escaped here; the tables and the places are finished markup
  // and must not be.
  page += "<h2>Contact sheet</h2>\n<img class=\"sheet\" src=\"" + std::string(kGallerySheet) + "\" alt=\"" +
          H(SheetAlt(show)) + "\">\n<h2>Facts</h2>\n" + FactsTable(show) + SlidesTable(show) +
          "<h2>Where it was found</h2>\n" + Places(show);
  return page + "</main>\n</body>\n</html>\n";
}

// The cards are collected once at load. Filtering only sets hidden and sorting only moves the same
// elements, so either can run without undoing the other. Both run once at the end, to match
// whatever the fields hold by then.
std::string GalleryIndexScript() {
  // A card must contain every typed word, in any order and anywhere in its search text; an empty
  // field gives no words and so matches all. Slides and time sort downwards and fall back on the
  // name when equal. The raw string keeps the backslash in the script's pattern as written.
  return R"(// The index's search, sort and filter, over the cards in the page: no server is asked. A
// classic script, not a module, so the index works opened from disk too.
(() => {
const list = document.getElementById('shows');
const cards = Array.from(list.children);
const searchText = new Map(cards.map((card) => [card, card.dataset.search.toLowerCase()]));
const search = document.getElementById('search');
const sort = document.getElementById('sort');
const state = document.getElementById('state');
const count = document.getElementById('count');

const byName = (a, b) => a.dataset.name.localeCompare(b.dataset.name, undefined, { numeric: true, sensitivity: 'base' });
const orders = {
  name: byName,
  slides: (a, b) => Number(b.dataset.slides) - Number(a.dataset.slides) || byName(a, b),
  time: (a, b) => Number(b.dataset.seconds) - Number(a.dataset.seconds) || byName(a, b),
};

function filter() {
  const words = search.value.toLowerCase().split(/\s+/).filter(Boolean);
  let shown = 0;
  for (const card of cards) {
    const damaged = card.dataset.damaged === '1';
    const wanted = state.value === 'all' || (state.value === 'damaged') === damaged;
    card.hidden = !(wanted && words.every((word) => searchText.get(card).includes(word)));
    if (!card.hidden) shown += 1;
  }
  count.textContent = shown === cards.length ? `${cards.length} ${cards.length === 1 ? 'show' : 'shows'}`
                                             : `${shown} of ${cards.length} shows`;
}

function reorder() {
  list.append(...cards.slice().sort(orders[sort.value] || byName));
}

search.addEventListener('input', filter);
state.addEventListener('change', filter);
sort.addEventListener('change', reorder);
reorder();
filter();
})();
)";
}

// One record for each place, so a show found twice appears twice, its copies side by side and not
// in the order of the sources.
std::string GalleryCatalogueJson(const std::vector<GalleryShow>& shows) {
  std::string json = "[";
  // The first record follows a plain line break and later ones a comma, so no comma trails.
  // Without shows the result is still a valid empty array.
  const char* separator = "\n";
  for (const GalleryShow& show : shows)
    for (const CatalogueRecord& place : show.places) {
      json += separator + inspect::RecordJson(place);
      separator = ",\n";
    }
  return json + "\n]\n";
}

}  // namespace tools
