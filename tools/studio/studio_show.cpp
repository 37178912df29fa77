// SHOW to TOML and back. Going through the TOML text keeps one set of rules for a show, the
// manifest parser's, and gives its line numbers as show.toml would have them.
#include "tools/studio/studio_show.h"

#include <filesystem>
#include <regex>

#include <toml++/toml.h>

#include "display/transitions.h"
#include "tools/studio/studio_access.h"

namespace fs = std::filesystem;

namespace tools::studio {

using namespace authoring;

namespace {

// The keys of a [[slides]] table in the order show.toml writes them.
const char* const kSlideKeys[] = {"image",   "name", "description", "in",      "out",    "direct",       "duration",
                                  "options", "form", "fit",         "gravity", "dither", "keep_indices", "palette"};

// Letters, digits, underscore and hyphen may stand bare in TOML. Any other key is quoted, so "a.b"
// stays one key instead of a path into a table, and an empty key becomes a quoted empty one. The
// cast is needed because isalnum is undefined for negative chars.
std::string TomlKey(const std::string& key) {
  bool bare = !key.empty();
  for (char c : key) bare = bare && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
  return bare ? key : TomlString(key);
}

// Writes a value on one line, calling itself for arrays and objects, so its stack use grows with
// the nesting that RequestJson limits.
std::string TomlValue(const json& value) {
  switch (value.type()) {
    case json::value_t::string: return TomlString(value.get<std::string>());
    case json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer: return std::to_string(value.get<int64_t>());
    case json::value_t::number_unsigned: return std::to_string(value.get<uint64_t>());
    case json::value_t::number_float: return TomlFloat(value.get<double>());
    case json::value_t::array: {
      std::string out = "[";
      for (const json& v : value) out += (out.size() > 1 ? ", " : "") + TomlValue(v);
      return out + "]";
    }
    case json::value_t::object: {
      std::string out = "{";
      // Null members are left out, since TOML has no null.
      for (auto& [k, v] : value.items())
        if (!v.is_null()) out += (out.size() > 1 ? ", " : " ") + TomlKey(k) + " = " + TomlValue(v);
      return out + " }";
    }
    // A null inside an array ends up here and becomes an empty string, so the elements after it
    // keep their positions.
    default: return "\"\"";
  }
}

// A slide that is no object still gets its table header, so the slides after it keep their numbers
// in the parser's errors.
std::string SlideToml(const json& slide) {
  if (!slide.is_object()) return "\n[[slides]]\n";
  std::string out = "\n[[slides]]\n";
  auto line = [&](const std::string& key, const json& value) {
    if (!value.is_null()) out += TomlKey(key) + " = " + TomlValue(value) + "\n";
  };
  for (const char* key : kSlideKeys)
    if (slide.contains(key)) line(key, slide[key]);
  // Keys outside the known list are passed on too, so that the parser gets to judge them instead
  // of their vanishing here.
  for (auto& [key, value] : slide.items())
    if (key != "kept" && std::find(std::begin(kSlideKeys), std::end(kSlideKeys), key) == std::end(kSlideKeys))
      line(key, value);
  // This table has to come last: in TOML, a key written after its header would belong to kept and
  // not to the slide.
  if (slide.contains("kept") && slide["kept"].is_object() && !slide["kept"].empty()) {
    out += "\n[slides.kept]\n";
    for (auto& [key, value] : slide["kept"].items()) line(key, value);
  } else if (slide.contains("kept") && !slide["kept"].is_object()) {
    // No sub-table header has been written in this case, so a kept of the wrong type still lands
    // among the slide's own keys for the parser to see.
    line("kept", slide["kept"]);
  }
  return out;
}

// The comment lines show.toml starts with, so that line numbers agree with the saved file.
std::string Preamble(const std::string& name) {
  // Formats a manifest that has only a name and keeps what comes before its name key; ShowToml
  // then writes the keys itself from the JSON.
  Manifest blank;
  blank.name = name;
  std::string text = FormatManifest(blank);
  return text.substr(0, text.rfind("name = "));
}

json JsonOfToml(const toml::node& node) {
  if (const auto* t = node.as_table()) {
    json out = json::object();
    for (auto&& [k, v] : *t) out[std::string(k.str())] = JsonOfToml(v);
    return out;
  }
  if (const auto* a = node.as_array()) {
    json out = json::array();
    for (const toml::node& v : *a) out.push_back(JsonOfToml(v));
    return out;
  }
  if (const auto* s = node.as_string()) return s->get();
  if (const auto* i = node.as_integer()) return i->get();
  if (const auto* f = node.as_floating_point()) return f->get();
  if (const auto* b = node.as_boolean()) return b->get();
  // Dates and times have no JSON counterpart and become null.
  return nullptr;
}

// A picture or block the show names must be a file of the folder: the page may not make the
// studio read what lies elsewhere.
bool InsideFolder(const Manifest& manifest, const std::string& dir, ShowError* error) {
  auto outside = [&](const std::string& name) {
    fs::path p(name);
    // Joining an absolute path to dir would drop dir altogether, so it is refused before the join
    // below.
    if (p.is_absolute()) return true;
    for (const fs::path& part : p)
      if (part == "..") return true;
    std::string path, why;
    std::error_code ec;
    // A name with nothing behind it is not called outside. symlink_status does not follow the last
    // link, so a dangling link counts as present and goes on to FileInside.
    if (!fs::exists(fs::symlink_status(fs::path(dir) / p, ec))) return false;
    // FileInside also refuses the studio's own files, which do lie in the folder. That case is
    // told apart by its text alone, so this string must match the one FileInside gives.
    return !FileInside(dir, name, &path, &why) && why != "the studio's own files are not served";
  };
  for (size_t i = 0; i < manifest.slides.size(); ++i) {
    const ManifestSlide& s = manifest.slides[i];
    const bool image = outside(s.image), block = s.kept.block && outside(*s.kept.block);
    if (!image && !block) continue;
    const std::string field = image ? "image" : "kept.block";
    *error = {int(i), field,
              "pictavo studio: slide " + std::to_string(i + 1) + ", field \"" + field +
                  "\": " + (image ? s.image : *s.kept.block) +
                  " lies outside the show's folder; the studio takes files inside it"};
    return false;
  }
  return true;
}

}  // namespace

json ErrorsJson(const std::vector<ShowError>& errors) {
  json list = json::array();
  for (const ShowError& e : errors)
    list.push_back({{"slide", e.slide ? json(*e.slide) : json(nullptr)},
                    {"field", e.field ? json(*e.field) : json(nullptr)},
                    {"message", e.message}});
  return {{"errors", list}};
}

std::optional<json> RequestJson(const std::string& body) {
  // A show nests four deep (show, slides, slide, kept); a kept value or two more is plenty.
  constexpr int kDeepest = 8;
  bool deep = false;
  json value = json::parse(
      body,
      [&deep](int depth, json::parse_event_t, json&) {
        // depth counts the containers open around an event: the outermost value is at 0, a number
        // within nine nested arrays at 9, which sets deep. The flag stays set, whatever the parser
        // goes on to return.
        deep = deep || depth > kDeepest;
        return !deep;
      },
      false);
  if (deep || value.is_discarded()) return std::nullopt;
  return value;
}

ShowError ErrorOfLine(const std::string& line) {
  // Each part is optional, so the search succeeds on any line and the groups tell what was there.
  // "show.toml:12: slide 3, field "in": ..." gives slide 2, counted from 0, and field "in"; a line
  // that already begins with "pictavo: " gives neither.
  static const std::regex kPlace(R"re(^(?:[^:]*:\d+(?::\d+)?: )?(?:slide (\d+), )?(?:field "([^"]*)": )?)re");
  ShowError error;
  error.message = line.rfind("pictavo", 0) == 0 ? line : "pictavo: " + line;
  std::smatch m;
  if (std::regex_search(line, m, kPlace)) {
    if (m[1].matched) error.slide = std::stoi(m[1].str()) - 1;
    if (m[2].matched) error.field = m[2].str();
  }
  return error;
}

std::string ShowToml(const json& show) {
  if (!show.is_object()) return "name = \"\"\nslides = 0\n";
  const std::string name = show.contains("name") && show["name"].is_string() ? show["name"].get<std::string>() : "";
  std::string out = Preamble(name);
  // The top-level keys go before the slides, because after a [[slides]] header they would be read
  // as that slide's. A name that is no string is written as it is, for the parser to judge.
  for (auto& [key, value] : show.items())
    if (key != "slides" && !value.is_null()) out += TomlKey(key) + " = " + TomlValue(value) + "\n";
  if (show.contains("slides")) {
    const json& slides = show["slides"];
    if (!slides.is_array())
      out += "slides = " + TomlValue(slides) + "\n";
    else if (slides.empty())
      out += "slides = []\n";
    else
      for (const json& slide : slides) out += SlideToml(slide);
  }
  return out;
}

bool ShowFromJson(const json& show, const std::string& dir, Manifest* manifest, ShowError* error) {
  if (!show.is_object()) {
    *error = {std::nullopt, std::nullopt, "pictavo studio: a show is a JSON object with a name and slides"};
    return false;
  }
  std::string why;
  // Parsed under the name show.toml, so that errors cite that file. The folder check follows on
  // the parsed result, so manifest may be filled even when this returns false.
  if (!ParseManifest(ShowToml(show), kManifestName, manifest, &why)) {
    *error = ErrorOfLine(why);
    return false;
  }
  return InsideFolder(*manifest, dir, error);
}

json ShowJson(const Manifest& manifest) {
  const std::string text = FormatManifest(manifest);
  // A parse error is not caught here as it is in ShowOfAutosave; this relies on FormatManifest
  // writing valid TOML.
  toml::table root = toml::parse(std::string_view(text), std::string(kManifestName));
  json show = JsonOfToml(root);
  if (!show.contains("slides")) show["slides"] = json::array();
  return show;
}

std::optional<json> ShowOfAutosave(const std::string& text) {
  try {
    // Only broken TOML gives nothing. Unlike ShowJson, this adds no slides key when the text has
    // none.
    return JsonOfToml(toml::parse(std::string_view(text), std::string(kAutosaveName)));
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

json EmptyShow() { return {{"name", "SHOW"}, {"slides", json::array()}}; }

// With every effect at 1 s, a direct slide of 5 s and then a plain one of 3 s give starts 0 and 7,
// shows 1 and 7, and 11 s in all: the second slide has no in-effect of its own.
ShowTimes TimesOf(const Manifest& manifest) {
  auto nominal = [](std::optional<int16_t> kept, std::optional<int16_t> given) {
    // A kept effect wins over the given one, and the default fills in when both are absent; a
    // number outside the table counts as 0 s.
    int effect = kept ? *kept : given ? *given : kDefaultEffect;
    return effect >= 0 && effect < kEffectCount ? double(EffectNominalNs(effect)) / 1e9 : 0.0;
  };
  ShowTimes times;
  const size_t n = manifest.slides.size();
  for (size_t i = 0; i < n; ++i) {
    const ManifestSlide& s = manifest.slides[i];
    times.starts.push_back(times.seconds);
    // A direct change from the slide before runs that slide's out-effect alone.
    const bool after_direct = i > 0 ? manifest.slides[i - 1].direct : manifest.slides[n - 1].direct && n > 1;
    if (!after_direct) times.seconds += nominal(s.kept.in_effect, s.in_effect);
    times.shows.push_back(times.seconds);
    times.seconds += s.duration;
    // The cycle ends at a slide with this option, without its out-effect. Later slides get no
    // entry, so starts and shows can be shorter than the list of slides.
    if (s.options.find('X') != std::string::npos) break;
    times.seconds += nominal(s.kept.out_effect, s.out_effect);
  }
  return times;
}

json EffectsJson() {
  json list = json::array();
  for (int e = 0; e < kEffectCount; ++e)
    list.push_back({{"number", e}, {"name", EffectName(e)}, {"seconds", double(EffectNominalNs(e)) / 1e9}});
  return list;
}

json ChoicesJson() {
  json gravity = json::array();
  const std::string names = GravityNameList();
  // Cuts the list at each ", ". The last name runs to the end of the text, and stepping two past
  // that ends the loop.
  for (size_t at = 0; at < names.size();) {
    size_t end = names.find(", ", at);
    if (end == std::string::npos) end = names.size();
    gravity.push_back(names.substr(at, end - at));
    at = end + 2;
  }
  // The words of the manifest's fit and form keys.
  return {
      {"fit", {"contain", "cover", "stretch"}}, {"gravity", gravity}, {"form", {"smallest", "stored", "run-length"}}};
}

json LimitsJson() { return {{"slides", kMaxSlides}, {"upload_bytes", kUploadBytes}}; }

}  // namespace tools::studio
