// The table's columns are described once, header and rows alike; the JSON takes the same facts
// from the same inspection of the show.
#include "inspect/info_listing.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "authoring/duration_text.h"
#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "inspect/show_reader.h"

namespace inspect {

using namespace authoring;

namespace {

const char* FormName(BlockForm form) { return form == BlockForm::Stored ? "stored" : "run-length"; }

std::string Utf8Field(const uint8_t* field, size_t capacity) {
  std::string text = FieldText(field, capacity);
  return DosToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A NUL would make the listing binary to the tools that read it; the PC showed it as a blank.
std::string TableField(const uint8_t* field, size_t capacity) {
  std::string text = Utf8Field(field, capacity);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Pads by characters, not bytes: the texts hold code page 437 glyphs in UTF-8.
std::string Padded(const std::string& utf8, size_t width, bool right_aligned) {
  size_t chars = 0;
  for (char c : utf8)
    if ((uint8_t(c) & 0xC0) != 0x80) ++chars;
  if (chars >= width) return utf8;
  std::string padding(width - chars, ' ');
  return right_aligned ? padding + utf8 : utf8 + padding;
}

struct Column {
  const char* title;
  size_t width;
  bool right_aligned;
  std::string (*cell)(const SlideInfo& slide);
};

// Two tables of one row per slide, each within 80 columns: the pictures, then the timing. Two
// blanks between columns; trailing blanks (an empty options cell) are left out.
const Column kPictureColumns[] = {
    {"#", 2, true, [](const SlideInfo& s) { return std::to_string(s.number); }},
    {"Name", kSlideNameCapacity, false,
     [](const SlideInfo& s) { return TableField(s.record.Name, kSlideNameCapacity); }},
    {"Description", kDescriptionCapacity, false,
     [](const SlideInfo& s) { return TableField(s.record.Description, kDescriptionCapacity); }},
    {"Offset", 9, true, [](const SlideInfo& s) { return std::to_string(s.image_offset); }},
    {"Size", 5, true, [](const SlideInfo& s) { return std::to_string(s.image_size); }},
    {"Form", 10, false, [](const SlideInfo& s) { return std::string(s.block_in_file ? FormName(s.form) : "?"); }},
    {"Pixels", 6, true, [](const SlideInfo& s) { return s.block_in_file ? std::to_string(s.pixels) : "?"; }},
};
const Column kTimingColumns[] = {
    {"#", 2, true, [](const SlideInfo& s) { return std::to_string(s.number); }},
    {"In", 20, false, [](const SlideInfo& s) { return EffectLabel(SlideInEffect(s.record)); }},
    {"Out", 20, false, [](const SlideInfo& s) { return EffectLabel(SlideOutEffect(s.record)); }},
    {"Change", 13, false,
     [](const SlideInfo& s) { return std::string(s.record.DirectFlag ? "direct" : "through black"); }},
    {"Duration", 8, true, [](const SlideInfo& s) { return DurationText(Real6ToDouble(s.record.Duration)); }},
    {"Options", 7, false, [](const SlideInfo& s) { return TableField(s.record.Options, kOptionsCapacity); }},
};

std::string TableLine(std::span<const Column> columns, const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) line += "  ";
    line += Padded(cells[i], columns[i].width, columns[i].right_aligned);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

}  // namespace

std::string InfoTable(const std::string& file_name, const std::vector<uint8_t>& show) {
  ShowInspection info = InspectShow(show);
  std::string out = file_name + ": " + std::to_string(info.file_size) + " bytes";
  if (info.count_byte)
    out += ", " + std::to_string(int(*info.count_byte)) + " slide" + (*info.count_byte == 1 ? "" : "s");
  if (info.name_field) out += ", name field \"" + *info.name_field + "\"";
  out += "\n";
  if (!info.slides.empty())
    for (std::span<const Column> table :
         {std::span<const Column>(kPictureColumns), std::span<const Column>(kTimingColumns)}) {
      std::vector<std::string> titles;
      for (const Column& c : table) titles.push_back(c.title);
      out += TableLine(table, titles);
      for (const SlideInfo& s : info.slides) {
        std::vector<std::string> cells;
        for (const Column& c : table) cells.push_back(c.cell(s));
        out += TableLine(table, cells);
      }
    }
  for (const ShowProblem& p : info.problems) out += "warning: " + p.message + "\n";
  for (const ShowNote& n : info.notes) out += "note: " + n.message + "\n";
  return out;
}

std::string InfoJson(const std::string& file_name, const std::vector<uint8_t>& show) {
  ShowInspection info = InspectShow(show);
  using json = nlohmann::ordered_json;
  json root;
  root["format"] = kInfoJsonFormat;
  root["file"] = file_name;
  root["size"] = info.file_size;
  root["name_field"] = info.name_field ? json(*info.name_field) : json(nullptr);
  root["slide_count"] = info.count_byte ? json(*info.count_byte) : json(nullptr);
  // nlohmann writes doubles in its own way; each duration goes in as a marker and its shortest
  // decimal (the one that reads back as the same stored value) replaces the marker in the text.
  std::vector<std::string> durations;
  root["slides"] = json::array();
  for (const SlideInfo& s : info.slides) {
    const SlideRecord& r = s.record;
    json slide;
    slide["number"] = s.number;
    slide["name"] = Utf8Field(r.Name, kSlideNameCapacity);
    slide["description"] = Utf8Field(r.Description, kDescriptionCapacity);
    slide["image_offset"] = s.image_offset;
    slide["image_size"] = s.image_size;
    slide["form"] = s.block_in_file ? json(FormName(s.form)) : json(nullptr);
    slide["pixels"] = s.block_in_file ? json(s.pixels) : json(nullptr);
    const char* in_name = EffectName(SlideInEffect(r));
    const char* out_name = EffectName(SlideOutEffect(r));
    slide["in_effect"] = SlideInEffect(r);
    slide["in_effect_name"] = in_name ? json(in_name) : json(nullptr);
    slide["out_effect"] = SlideOutEffect(r);
    slide["out_effect_name"] = out_name ? json(out_name) : json(nullptr);
    slide["direct"] = r.DirectFlag != 0;
    slide["direct_flag"] = r.DirectFlag;
    slide["duration"] = "\x01" + std::to_string(durations.size()) + "\x01";
    durations.push_back(DurationText(Real6ToDouble(r.Duration)));
    slide["options"] = Utf8Field(r.Options, kOptionsCapacity);
    slide["mode_number"] = ReadLe16(r.ModeNumber);
    slide["plays_in_palette_of"] = info.playing_palette_of[size_t(s.number - 1)];
    root["slides"].push_back(slide);
  }
  root["warnings"] = json::array();
  for (const ShowProblem& p : info.problems) {
    json w;
    w["slide"] = p.slide ? json(p.slide) : json(nullptr);
    w["kind"] = p.kind;
    w["run_time_error"] = p.run_time_error;
    w["reached"] = p.reached;
    w["message"] = p.message;
    root["warnings"].push_back(w);
  }
  root["notes"] = json::array();
  for (const ShowNote& n : info.notes) {
    json note;
    note["slide"] = n.slide ? json(n.slide) : json(nullptr);
    note["message"] = n.message;
    root["notes"].push_back(note);
  }
  std::string text = root.dump(2, ' ', false, json::error_handler_t::replace);
  // The texts hold no control characters (code page 437 shows them as glyphs), so a marker
  // can only be a duration's.
  for (size_t i = 0; i < durations.size(); ++i) {
    std::string marker = "\"\\u0001" + std::to_string(i) + "\\u0001\"";
    size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), durations[i]);
  }
  return text + "\n";
}

}  // namespace inspect
