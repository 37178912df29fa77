// Manifest parsing checks every key against what the show file can hold, and names the line,
// the slide and the field of the first thing it cannot take.
#include "authoring/manifest.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <toml++/toml.h>

#include "authoring/duration_text.h"
#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "authoring/manifest_nesting.h"
#include "authoring/show_rules.h"

namespace authoring {

namespace {

// The words carry their article so that they fit straight after "found" in the messages.
const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number";
    case toml::node_type::boolean: return "a truth value";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    default: return "nothing";
  }
}

// One table serves reading, writing and the list in error messages, and its order is the order of
// that list.
constexpr std::pair<const char*, picture::Gravity> kGravities[] = {
    {"center", picture::Gravity::Centre},
    {"top", picture::Gravity::Top},
    {"bottom", picture::Gravity::Bottom},
    {"left", picture::Gravity::Left},
    {"right", picture::Gravity::Right},
    {"top-left", picture::Gravity::TopLeft},
    {"top-right", picture::Gravity::TopRight},
    {"bottom-left", picture::Gravity::BottomLeft},
    {"bottom-right", picture::Gravity::BottomRight},
};

// The second spelling is accepted here but kept out of the table, so messages and written
// manifests use only "center". Letter case matters.
std::optional<picture::Gravity> GravityByName(const std::string& name) {
  if (name == "centre") return picture::Gravity::Centre;
  for (auto [n, g] : kGravities)
    if (name == n) return g;
  return std::nullopt;
}

const char* GravityName(picture::Gravity gravity) {
  for (auto [n, g] : kGravities)
    if (g == gravity) return n;
  return "center";
}

// Says where an error belongs. Slides count from 1, and an empty field means that the message
// concerns the slide or the file as a whole.
struct Place {
  int slide = 0;  // 0 for the show's own fields
  std::string field;
};

// The methods share one protocol: false means that *error has been written through Fail, and
// callers pass the false straight up. Parsing therefore stops at the first error and no later
// message can overwrite it. The error string belongs to the caller.
struct Parser {
  std::string source;
  std::string* error;

  bool Fail(int line, const Place& place, const std::string& what) {
    std::string text = source + ":" + std::to_string(line) + ": ";
    if (place.slide > 0) text += "slide " + std::to_string(place.slide) + ", ";
    if (!place.field.empty()) text += "field \"" + place.field + "\": ";
    *error = text + what;
    return false;
  }

  static int LineOf(const toml::node& node) { return int(node.source().begin.line); }

  bool String(const toml::node& node, const Place& place, std::string* out) {
    const auto* s = node.as_string();
    if (!s) return Fail(LineOf(node), place, std::string("expected a string, found ") + TypeName(node));
    *out = s->get();
    return true;
  }

  // A text of the slide record: code page 437 bytes, at most capacity of them.
  bool Text(const toml::node& node, const Place& place, size_t capacity, std::string* out) {
    // The length is measured after the conversion, because the record holds code page bytes: an e
    // with an acute accent takes two bytes in UTF-8 but one in the field.
    std::string utf8, why;
    if (!String(node, place, &utf8)) return false;
    if (!Utf8ToDos(utf8, out, &why)) return Fail(LineOf(node), place, why);
    if (out->size() > capacity)
      return Fail(LineOf(node), place,
                  "\"" + utf8 + "\" is " + std::to_string(out->size()) + " characters long; at most " +
                      std::to_string(capacity) + " fit");
    return true;
  }

  // Both bounds are inclusive. Callers cast the result to a narrower type without a further check,
  // so the bounds they pass must fit that type.
  bool Integer(const toml::node& node, const Place& place, int64_t lo, int64_t hi, int64_t* out) {
    const auto* i = node.as_integer();
    if (!i) return Fail(LineOf(node), place, std::string("expected an integer, found ") + TypeName(node));
    if (i->get() < lo || i->get() > hi)
      return Fail(LineOf(node), place,
                  std::to_string(i->get()) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    *out = i->get();
    return true;
  }

  // N follows from the destination array, so each field demands exactly its own size: a 6-byte
  // array needs 12 digits. Capital and small digits are both taken.
  template <size_t N>
  bool Hex(const toml::node& node, const Place& place, std::array<uint8_t, N>* out) {
    std::string text;
    if (!String(node, place, &text)) return false;
    if (text.size() != 2 * N)
      return Fail(LineOf(node), place,
                  "expected " + std::to_string(N) + " bytes as " + std::to_string(2 * N) +
                      " hexadecimal digits, found " + std::to_string(text.size()) + " characters");
    for (size_t i = 0; i < N; ++i) {
      unsigned value = 0;
      auto r = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
      // from_chars succeeds as soon as it has read one digit, so "4g" would pass as 4. Comparing
      // the end pointer makes sure that both characters were used.
      if (r.ec != std::errc() || r.ptr != text.data() + 2 * i + 2)
        return Fail(LineOf(node), place, "\"" + text.substr(2 * i, 2) + "\" is not a hexadecimal byte");
      (*out)[i] = uint8_t(value);
    }
    return true;
  }

  // Takes the effect's number or its name, but only effects that the display knows. Any other
  // stored number has to be given as kept.in_effect or kept.out_effect.
  bool EffectValue(const toml::node& node, const Place& place, int16_t* out) {
    if (const auto* i = node.as_integer()) {
      // The range is tested on the 64-bit value, before the cast could wrap a large number into a
      // valid effect.
      if (i->get() < 0 || i->get() >= kEffectCount)
        return Fail(LineOf(node), place,
                    "unknown effect " + std::to_string(i->get()) + ": the effects are numbered 0 to " +
                        std::to_string(kEffectCount - 1) + " (" + EffectNameList() + ")");
      *out = int16_t(i->get());
      return true;
    }
    if (const auto* s = node.as_string()) {
      std::optional<int16_t> effect = EffectByName(s->get());
      if (!effect)
        return Fail(LineOf(node), place, "unknown effect \"" + s->get() + "\": the effects are " + EffectNameList());
      *out = *effect;
      return true;
    }
    return Fail(LineOf(node), place, std::string("expected an effect name or number, found ") + TypeName(node));
  }

  // Reads the kept table of one slide. It checks only that each value has the right type and size;
  // whether the values match the slide's ordinary fields is left to KeptAgrees, which runs once
  // the whole slide is read.
  bool Kept(const toml::table& table, int slide, ManifestSlide* out) {
    KeptBytes& kept = out->kept;
    for (auto&& [key, node] : table) {
      Place place{slide, "kept." + std::string(key.str())};
      out->lines[place.field] = LineOf(node);
      std::string_view k = key.str();
      int64_t n = 0;
      if (k == "mode_number") {
        if (!Integer(node, place, 0, 65535, &n)) return false;
        kept.mode_number = uint16_t(n);
      } else if (k == "reserved") {
        // emplace() first gives the optional an array, which Hex then fills. If Hex fails the
        // optional stays set, but the slide is dropped with the error.
        if (!Hex(node, place, &kept.reserved.emplace())) return false;
      } else if (k == "reserved2") {
        if (!Hex(node, place, &kept.reserved2.emplace())) return false;
      } else if (k == "name_field") {
        if (!Hex(node, place, &kept.name_field.emplace())) return false;
      } else if (k == "description_field") {
        if (!Hex(node, place, &kept.description_field.emplace())) return false;
      } else if (k == "options_field") {
        if (!Hex(node, place, &kept.options_field.emplace())) return false;
      } else if (k == "in_effect" || k == "out_effect") {
        // The whole signed 16-bit range is allowed, since these keys exist for numbers that
        // EffectValue refuses.
        if (!Integer(node, place, -32768, 32767, &n)) return false;
        (k == "in_effect" ? kept.in_effect : kept.out_effect) = int16_t(n);
      } else if (k == "direct_flag") {
        // Zero is refused because the presence of this key means a direct change: SlideAgrees
        // turns direct on when the slide does not give it.
        if (!Integer(node, place, 1, 255, &n)) return false;
        kept.direct_flag = uint8_t(n);
      } else if (k == "duration_bytes") {
        std::array<uint8_t, 6> bytes;
        // Hex fills only std::array, so the six bytes take a detour through one. They are kept
        // exactly as written, even where another byte pattern would stand for the same number.
        if (!Hex(node, place, &bytes)) return false;
        Real6 r;
        std::memcpy(r.bytes, bytes.data(), 6);
        kept.duration = r;
      } else if (k == "palette") {
        if (!Hex(node, place, &kept.palette.emplace())) return false;
      } else if (k == "image_offset") {
        if (!Integer(node, place, 0, std::numeric_limits<int32_t>::max(), &n)) return false;
        kept.image_offset = int32_t(n);
      } else if (k == "block") {
        if (!FileName(node, place, &kept.block.emplace())) return false;
      } else {
        // The place has no field name here because the message itself names the key.
        return Fail(LineOf(node), {slide, ""}, "unknown key \"kept." + std::string(k) + "\"");
      }
    }
    return true;
  }

  // The kept bytes must still describe the visible fields, or an edit would be lost silently.
  bool KeptAgrees(const toml::table& table, int slide, ManifestSlide* s) {
    // SlideAgrees must have copied the kept duration and direct flag into the slide first.
    // Otherwise a slide that gives only the kept form would be compared with its defaults and
    // refused.
    const KeptBytes& kept = s->kept;
    // Points at the line of the kept key, as that is the one to remove, and falls back to the
    // slide's line.
    auto stale = [&](const char* key, const std::string& what) {
      const toml::node* node = table.get(key);
      return Fail(node ? LineOf(*node) : s->line, {slide, std::string("kept.") + key},
                  what + "; remove this key after changing the field it belongs to");
    };
    // Compares only the text that the length byte covers. The bytes behind it may hold anything,
    // and keeping them is what the raw field is for. Both sides are in code page 437, so no
    // conversion is needed.
    auto text_agrees = [&](const auto& field, size_t capacity, const std::string& text) {
      return FieldText(field->data(), capacity) == text;
    };
    if (kept.name_field && !text_agrees(kept.name_field, kSlideNameCapacity, s->name))
      return stale("name_field", "it does not hold the slide's name");
    if (kept.description_field && !text_agrees(kept.description_field, kDescriptionCapacity, s->description))
      return stale("description_field", "it does not hold the slide's description");
    if (kept.options_field && !text_agrees(kept.options_field, kOptionsCapacity, s->options))
      return stale("options_field", "it does not hold the slide's options");
    // A kept effect number and a named effect would both claim the same stored value, so a slide
    // may have only one of them.
    if (kept.in_effect && s->in_effect) return stale("in_effect", "the slide also names an in effect");
    if (kept.out_effect && s->out_effect) return stale("out_effect", "the slide also names an out effect");
    if (kept.direct_flag && !s->direct) return stale("direct_flag", "the slide's direct is false");
    // Both durations are turned into fresh 6-byte reals before they are compared. A decimal such
    // as 3.33 then needs only to round to the same real, and kept bytes in an unusual pattern
    // still agree if their value is the same.
    Real6 wanted, kept_value;
    if (kept.duration &&
        !(Real6FromDouble(s->duration, &wanted) && Real6FromDouble(Real6ToDouble(*kept.duration), &kept_value) &&
          std::memcmp(wanted.bytes, kept_value.bytes, 6) == 0))
      return stale("duration_bytes", "they do not hold the slide's duration");
    return true;
  }

  // What a slide's table has given so far, for the checks that weigh one key against another.
  struct SlideFields {
    ManifestSlide* s;
    // The flags tell a key that was written from a field still at its default. A written gravity =
    // "center" equals the default, yet it must be reported when fit is not "cover".
    bool has_image = false, has_duration = false, has_direct = false, has_gravity = false;
  };
  using KeyHandler = bool (Parser::*)(const toml::node&, const Place&, SlideFields*);

  bool Truth(const toml::node& node, const Place& place, bool* out) {
    const auto* b = node.as_boolean();
    if (!b) return Fail(LineOf(node), place, std::string("expected true or false, found ") + TypeName(node));
    *out = b->get();
    return true;
  }

  // A file name as the system would take it: a NUL would cut it short and a control
  // character hides what it names.
  bool FileName(const toml::node& node, const Place& place, std::string* out) {
    if (!String(node, place, out)) return false;
    // The cast matters where char is signed: bytes of 0x80 and above in a UTF-8 name would be
    // negative and count as control characters.
    for (char c : *out)
      if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F)
        return Fail(LineOf(node), place, "the file name \"" + *out + "\" holds a control character");
    return true;
  }

  bool ImageKey(const toml::node& node, const Place& place, SlideFields* f) {
    if (!FileName(node, place, &f->s->image)) return false;
    if (f->s->image.empty()) return Fail(LineOf(node), place, "the picture's file name is empty");
    f->has_image = true;
    return true;
  }

  bool NameKey(const toml::node& node, const Place& place, SlideFields* f) {
    return Text(node, place, kSlideNameCapacity, &f->s->name);
  }

  bool DescriptionKey(const toml::node& node, const Place& place, SlideFields* f) {
    return Text(node, place, kDescriptionCapacity, &f->s->description);
  }

  bool OptionsKey(const toml::node& node, const Place& place, SlideFields* f) {
    return Text(node, place, kOptionsCapacity, &f->s->options);
  }

  // Serves both effect keys and picks the target by the key's name. Anything but "in" goes to the
  // out effect, so the key table must not use this handler for other keys.
  bool EffectKey(const toml::node& node, const Place& place, SlideFields* f) {
    int16_t effect = 0;
    if (!EffectValue(node, place, &effect)) return false;
    (place.field == "in" ? f->s->in_effect : f->s->out_effect) = effect;
    return true;
  }

  bool DirectKey(const toml::node& node, const Place& place, SlideFields* f) {
    f->has_direct = true;
    return Truth(node, place, &f->s->direct);
  }

  bool DurationKey(const toml::node& node, const Place& place, SlideFields* f) {
    // An integer such as 3 is accepted and read as 3.0; is_number() keeps out every other type.
    std::optional<double> value = node.value<double>();
    if (!node.is_number() || !value)
      return Fail(LineOf(node), place, std::string("expected a number of seconds, found ") + TypeName(node));
    // Checks only what the 6-byte real can hold. A negative duration passes here, because whether
    // it is allowed depends on the kept bytes, which SlideAgrees looks at later.
    Real6 r;
    if (!std::isfinite(*value) || !Real6FromDouble(*value, &r))
      return Fail(LineOf(node), place, "the duration " + TomlFloat(*value) + " is beyond the show's number format");
    // The show's number format turns what is too small for it into 0, which would end the slide at once.
    if (*value != 0 && Real6ToDouble(r) == 0)
      return Fail(LineOf(node), place,
                  "the duration " + TomlFloat(*value) +
                      " s is too short for the show's number format; the shortest "
                      "it holds is " +
                      DurationText(Real6ToDouble(Real6FromParts(1, false, uint64_t(1) << 39))) + " s");
    // Stores the number as written, not its rounded 6-byte value; KeptAgrees does its own
    // rounding.
    f->s->duration = *value;
    f->has_duration = true;
    return true;
  }

  // "smallest" is stored as no form at all, so it equals leaving the key out, and FormatManifest
  // writes nothing for it.
  bool FormKey(const toml::node& node, const Place& place, SlideFields* f) {
    std::string form;
    if (!String(node, place, &form)) return false;
    if (form == "smallest")
      f->s->form = std::nullopt;
    else if (form == "stored")
      f->s->form = BlockForm::Stored;
    else if (form == "run-length")
      f->s->form = BlockForm::RunLength;
    else
      return Fail(LineOf(node), place, "unknown form \"" + form + "\": use smallest, stored or run-length");
    return true;
  }

  bool FitKey(const toml::node& node, const Place& place, SlideFields* f) {
    std::string fit;
    if (!String(node, place, &fit)) return false;
    if (fit == "contain")
      f->s->fit = picture::Fit::Contain;
    else if (fit == "cover")
      f->s->fit = picture::Fit::Cover;
    else if (fit == "stretch")
      f->s->fit = picture::Fit::Stretch;
    else
      return Fail(LineOf(node), place, "unknown fit \"" + fit + "\": use contain, cover or stretch");
    return true;
  }

  bool GravityKey(const toml::node& node, const Place& place, SlideFields* f) {
    std::string gravity;
    if (!String(node, place, &gravity)) return false;
    std::optional<picture::Gravity> g = GravityByName(gravity);
    if (!g) return Fail(LineOf(node), place, "unknown gravity \"" + gravity + "\": use " + GravityNameList());
    // The flag is set even for the default gravity, so that SlideAgrees can object to any gravity
    // without fit = "cover".
    f->s->gravity = *g;
    f->has_gravity = true;
    return true;
  }

  bool DitherKey(const toml::node& node, const Place& place, SlideFields* f) {
    return Truth(node, place, &f->s->dither);
  }

  bool KeepIndicesKey(const toml::node& node, const Place& place, SlideFields* f) {
    return Truth(node, place, &f->s->keep_indices);
  }

  bool PaletteKey(const toml::node& node, const Place& place, SlideFields* f) {
    std::string palette;
    if (!String(node, place, &palette)) return false;
    // rfind with position 0 tests for the prefix, and 7 is the length of "shared:". "shared:night"
    // gives "night", while "night" and "shared:" both give an empty name and are refused below.
    std::string name = palette.rfind("shared:", 0) == 0 ? palette.substr(7) : "";
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(),
                                              [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '-'; });
    if (!plain)
      return Fail(LineOf(node), place,
                  "\"" + palette +
                      "\" names no palette: use \"shared:NAME\" (letters, digits, _ and -) to "
                      "give slides one palette");
    f->s->shared_palette = name;
    return true;
  }

  // The nested table goes through the same parser, so its errors carry the slide number and a
  // field name that starts with "kept.".
  bool KeptKey(const toml::node& node, const Place& place, SlideFields* f) {
    const auto* kept = node.as_table();
    if (!kept) return Fail(LineOf(node), place, std::string("expected a table, found ") + TypeName(node));
    return Kept(*kept, place.slide, f->s);
  }

  // The checks that weigh the slide's keys against each other, once all are read.
  bool SlideAgrees(const toml::table& table, int slide, const SlideFields& f) {
    ManifestSlide* s = f.s;
    if (!f.has_image) return Fail(s->line, {slide, "image"}, "missing (every slide needs a picture)");
    // Finds the line that Slide noted for a key, so that a check made after reading can still
    // point at the right place. A key that was not written gives the slide's own line.
    auto line_of = [&](const char* key) {
      auto at = s->lines.find(key);
      return at != s->lines.end() ? at->second : s->line;
    };
    if (f.has_gravity && s->fit != picture::Fit::Cover)
      return Fail(line_of("gravity"), {slide, "gravity"},
                  "gravity chooses the part that fit = \"cover\" keeps; "
                  "add fit = \"cover\" or remove gravity");
    // A show made elsewhere may hold any duration and options; its kept bytes carry them.
    if (f.has_duration && !s->kept.duration && !(s->duration > 0 && s->duration < kLongestDuration))
      return Fail(line_of("duration"), {slide, "duration"},
                  "the duration " + DurationText(s->duration) + " s is not above 0 and below 1000000 seconds");
    // Without a kept options field, each character must be one of the known letters. The options
    // are code page bytes by now, so the message turns them back into UTF-8 and quotes the bad
    // character only if it can be printed.
    if (!s->kept.options_field)
      for (char c : s->options)
        if (kOptionLetters.find(c) == std::string_view::npos)
          return Fail(line_of("options"), {slide, "options"},
                      "\"" + DosToUtf8(reinterpret_cast<const uint8_t*>(s->options.data()), s->options.size()) +
                          "\" holds " + (std::isprint(uint8_t(c)) ? "\"" + std::string(1, c) + "\"" : "a character") +
                          "; the options are F (status byte 1 while the slide runs) and X (the show ends after it)");
    // Kept values fill only what the slide left out. With direct = false written beside a kept
    // direct flag, the false stays, and KeptAgrees then reports the contradiction. That check must
    // therefore come last.
    if (s->kept.duration && !f.has_duration) s->duration = Real6ToDouble(*s->kept.duration);
    if (s->kept.direct_flag && !f.has_direct) s->direct = true;
    if (const toml::table* kept = table.get_as<toml::table>("kept")) return KeptAgrees(*kept, slide, s);
    return true;
  }

  // Looks up each key in a table of member functions, so a new key needs one handler and one row.
  // The handlers see the keys in the table's sorted order, not the file's, and must not rely on
  // one another; anything that involves two keys belongs in SlideAgrees.
  bool Slide(const toml::table& table, int slide, ManifestSlide* s) {
    static const std::pair<std::string_view, KeyHandler> kKeys[] = {
        {"image", &Parser::ImageKey},
        {"name", &Parser::NameKey},
        {"description", &Parser::DescriptionKey},
        {"options", &Parser::OptionsKey},
        {"in", &Parser::EffectKey},
        {"out", &Parser::EffectKey},
        {"direct", &Parser::DirectKey},
        {"duration", &Parser::DurationKey},
        {"form", &Parser::FormKey},
        {"fit", &Parser::FitKey},
        {"gravity", &Parser::GravityKey},
        {"dither", &Parser::DitherKey},
        {"keep_indices", &Parser::KeepIndicesKey},
        {"palette", &Parser::PaletteKey},
        {"kept", &Parser::KeptKey},
    };
    // Set before any check, since the messages about missing keys fall back to this line.
    s->line = LineOf(table);
    SlideFields fields{s};
    for (auto&& [key, node] : table) {
      std::string_view k = key.str();
      Place place{slide, std::string(k)};
      // The line is noted before the handler runs, under the same name that line_of looks up
      // later.
      s->lines[place.field] = LineOf(node);
      auto handler = std::find_if(std::begin(kKeys), std::end(kKeys),
                                  [&](const auto& key_handler) { return key_handler.first == k; });
      if (handler == std::end(kKeys)) return Fail(LineOf(node), {slide, ""}, "unknown key \"" + std::string(k) + "\"");
      if (!(this->*handler->second)(node, place, &fields)) return false;
    }
    return SlideAgrees(table, slide, fields);
  }

  bool Show(const toml::table& root, Manifest* manifest) {
    const toml::node* name = root.get("name");
    const toml::node* slides = root.get("slides");
    // Unknown keys are reported before missing ones. A file that says [[slide]] is then told about
    // the key it misspelt, with its line, and not merely that slides is missing.
    for (auto&& [key, node] : root)
      if (key.str() != "name" && key.str() != "slides")
        return Fail(LineOf(node), {}, "unknown key \"" + std::string(key.str()) + "\"");
    if (!name) return Fail(1, {0, "name"}, "missing (every show needs a name)");
    if (!String(*name, {0, "name"}, &manifest->name)) return false;
    std::string why;
    if (!CheckShowName(manifest->name, &why)) return Fail(LineOf(*name), {0, "name"}, why);
    if (!slides) return Fail(1, {0, "slides"}, "missing (a show needs at least one [[slides]] table)");
    const toml::array* list = slides->as_array();
    if (!list)
      return Fail(LineOf(*slides), {0, "slides"},
                  std::string("expected [[slides]] tables, found ") + TypeName(*slides));
    // Reached by slides = [], which is a valid array without a table in it.
    if (list->empty()) return Fail(LineOf(*slides), {0, "slides"}, "the show needs at least one slide");
    if (list->size() > size_t(kMaxSlides))
      return Fail(LineOf(*slides), {0, "slides"}, std::to_string(list->size()) + " slides; a show holds at most 70");
    for (size_t i = 0; i < list->size(); ++i) {
      const toml::table* table = (*list)[i].as_table();
      int slide = int(i) + 1;
      // An array such as slides = [1, 2] is valid TOML too, so each element has to be checked for
      // being a table.
      if (!table)
        return Fail(LineOf((*list)[i]), {slide, ""}, std::string("expected a table, found ") + TypeName((*list)[i]));
      ManifestSlide s;
      if (!Slide(*table, slide, &s)) return false;
      // A slide joins the manifest only after all its checks have passed.
      manifest->slides.push_back(std::move(s));
    }
    return true;
  }
};

// Writes two small digits for each byte, the high half first, as Parser::Hex reads them: 0x4A
// becomes "4a".
std::string Hex(const uint8_t* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

template <size_t N>
std::string Hex(const std::array<uint8_t, N>& bytes) {
  return Hex(bytes.data(), N);
}

}  // namespace

std::string GravityNameList() {
  std::string list;
  for (auto [n, g] : kGravities) list += (list.empty() ? "" : ", ") + std::string(n);
  return list;
}

// Every kept field must be listed here. FormatManifest skips the kept table when this is true, so
// a field left out would be lost whenever it is the only one set.
bool KeptBytes::Empty() const {
  return !mode_number && !reserved && !reserved2 && !name_field && !description_field && !options_field && !in_effect &&
         !out_effect && !direct_flag && !duration && !palette && !image_offset && !block;
}

// Works in three stages: the nesting limit on the raw text, the TOML syntax, then the meaning in
// Parser::Show. On failure the manifest may already hold the name and the slides before the bad
// one, so it is only fit for use after true.
bool ParseManifest(std::string_view text, const std::string& source_name, Manifest* manifest, std::string* error) {
  *manifest = Manifest{};
  Parser parser{source_name, error};
  // Must come before toml::parse, so that text nested too deeply is turned away before the library
  // has to follow it down. The result is the line to report, or 0 when no line goes too deep.
  if (int line = LineNestedDeeperThan(text, kDeepestManifestNesting)) {
    *error = source_name + ":" + std::to_string(line) + ": the manifest nests more than " +
             std::to_string(kDeepestManifestNesting) + " levels deep (tables, arrays or the parts of a dotted key)";
    return false;
  }
  toml::table root;
  try {
    // toml::parse reports bad syntax by throwing, and the catch turns that into the same kind of
    // message and false return as the other checks.
    root = toml::parse(text, source_name);
  } catch (const toml::parse_error& e) {
    *error = source_name + ":" + std::to_string(e.source().begin.line) + ":" + std::to_string(e.source().begin.column) +
             ": not valid TOML: " + std::string(e.description());
    return false;
  }
  return parser.Show(root, manifest);
}

std::string TomlString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    auto b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20 || b == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(b));
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// Without the added ".0", a value like 3 would be written as "3", which TOML reads as an integer.
// The text 1e+20 already has its exponent and is left alone.
std::string TomlFloat(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  std::string text = ShortestDecimal(value);
  // TOML wants a fraction or an exponent on a float, and digits on both sides of the point.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string TomlDuration(double value) {
  std::string text = DurationText(value);
  // The letter n in the search covers "nan" and "inf", which must not get a fraction. 100000
  // becomes "100000.0".
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

// Writes text that ParseManifest reads back. Several fields are written only when they differ from
// the default, which works only as long as the defaults in ManifestSlide stay the same: contain,
// centre, dither on, smallest form. Changing one would alter the meaning of manifests already
// written.
std::string FormatManifest(const Manifest& manifest) {
  std::string out;
  out += "# A Pictavo show. `pictavo make show.toml -o DIR` builds the show file DIR/" + manifest.name +
         ".exe\n# and its player DIR/" + manifest.name + ".\n";
  out += "# Effects by name or number: " + EffectNameList() + " (0 to " + std::to_string(kEffectCount - 1) + ").\n";
  out +=
      "# direct = true changes straight into the next picture, in this slide's palette; false goes\n"
      "# through black. Options: F sets the status byte while the slide runs, X ends the show after it.\n";
  out += "# keep_indices = true keeps a picture's colour numbers as drawn, though colour 0 is not black.\n";
  out += "# [slides.kept] holds bytes of the extracted show that the fields above cannot express.\n";
  out += "name = " + TomlString(manifest.name) + "\n";
  for (const ManifestSlide& s : manifest.slides) {
    // The slide's own texts are held in code page 437 and need converting before they are quoted.
    // The image and block names are kept as UTF-8 and go to TomlString directly.
    auto text = [](const std::string& dos) {
      return TomlString(DosToUtf8(reinterpret_cast<const uint8_t*>(dos.data()), dos.size()));
    };
    out += "\n[[slides]]\n";
    out += "image = " + TomlString(s.image) + "\n";
    out += "name = " + text(s.name) + "\n";
    out += "description = " + text(s.description) + "\n";
    // An effect that is not set gets no line, which leaves room for a kept effect number; writing
    // both would make KeptAgrees refuse the manifest.
    if (s.in_effect) out += "in = " + TomlString(EffectLabel(*s.in_effect)) + "\n";
    if (s.out_effect) out += "out = " + TomlString(EffectLabel(*s.out_effect)) + "\n";
    out += std::string("direct = ") + (s.direct ? "true" : "false") + "\n";
    out += "duration = " + TomlDuration(s.duration) + "\n";
    out += "options = " + text(s.options) + "\n";
    if (s.form == BlockForm::Stored) out += "form = \"stored\"\n";
    if (s.form == BlockForm::RunLength) out += "form = \"run-length\"\n";
    if (s.fit == picture::Fit::Cover) out += "fit = \"cover\"\n";
    if (s.fit == picture::Fit::Stretch) out += "fit = \"stretch\"\n";
    if (s.gravity != picture::Gravity::Centre) out += "gravity = " + TomlString(GravityName(s.gravity)) + "\n";
    if (!s.dither) out += "dither = false\n";
    if (s.keep_indices) out += "keep_indices = true\n";
    if (!s.shared_palette.empty()) out += "palette = " + TomlString("shared:" + s.shared_palette) + "\n";
    const KeptBytes& k = s.kept;
    // Leaves the loop body early, so any ordinary slide key must be written above this line.
    if (k.Empty()) continue;
    // In TOML this header belongs to the latest [[slides]] entry, and the keys after it belong to
    // the header. The kept table therefore has to follow the slide's own keys.
    out += "\n[slides.kept]\n";
    if (k.mode_number) out += "mode_number = " + std::to_string(*k.mode_number) + "\n";
    if (k.reserved) out += "reserved = \"" + Hex(*k.reserved) + "\"\n";
    if (k.reserved2) out += "reserved2 = \"" + Hex(*k.reserved2) + "\"\n";
    if (k.name_field) out += "name_field = \"" + Hex(*k.name_field) + "\"\n";
    if (k.description_field) out += "description_field = \"" + Hex(*k.description_field) + "\"\n";
    if (k.options_field) out += "options_field = \"" + Hex(*k.options_field) + "\"\n";
    if (k.in_effect) out += "in_effect = " + std::to_string(*k.in_effect) + "\n";
    if (k.out_effect) out += "out_effect = " + std::to_string(*k.out_effect) + "\n";
    if (k.direct_flag) out += "direct_flag = " + std::to_string(*k.direct_flag) + "\n";
    // Written as raw bytes because a decimal would give back the value but not necessarily the
    // same byte pattern.
    if (k.duration) out += "duration_bytes = \"" + Hex(k.duration->bytes, 6) + "\"\n";
    if (k.palette) out += "palette = \"" + Hex(*k.palette) + "\"\n";
    if (k.image_offset) out += "image_offset = " + std::to_string(*k.image_offset) + "\n";
    if (k.block) out += "block = " + TomlString(*k.block) + "\n";
  }
  return out;
}

}  // namespace authoring
