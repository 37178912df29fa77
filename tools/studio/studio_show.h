// The show as the page holds it, JSON, and as the authoring library holds it, a Manifest. JSON
// is written out as the TOML of show.toml and read by the manifest's own parser, so the page is
// told of a wrong field in the very line pictavo make prints for it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "authoring/manifest.h"

namespace tools::studio {

using nlohmann::json;

inline constexpr char kManifestName[] = "show.toml";
inline constexpr char kAutosaveName[] = "show.toml~";

// One refusal: the slide (from 0) and field it belongs to where it names them, and the line.
struct ShowError {
  std::optional<int> slide;
  std::optional<std::string> field;
  std::string message;
};
json ErrorsJson(const std::vector<ShowError>& errors);
// A line of the manifest parser or the show builder ("show.toml:12: slide 3, field \"in\": ...")
// as the page is told it, with the slide and field picked out of it.
ShowError ErrorOfLine(const std::string& line);

// A request's body as JSON; nothing when it is no JSON or nests deeper than any show does, so
// that what walks it later cannot run out of stack.
std::optional<json> RequestJson(const std::string& body);

// The TOML that the parser is given for a SHOW: the keys in the order show.toml writes them.
std::string ShowToml(const json& show);
// SHOW read and checked by the manifest's own rules. Pictures and kept blocks must lie inside
// dir; their contents are not read here.
bool ShowFromJson(const json& show, const std::string& dir, authoring::Manifest* manifest, ShowError* error);
// The manifest as SHOW: exactly the keys show.toml holds for it.
json ShowJson(const authoring::Manifest& manifest);
// The SHOW an autosave holds: its TOML as written, read without the manifest's rules, since
// unsaved work may break them; nothing when it is no TOML.
std::optional<json> ShowOfAutosave(const std::string& text);
// The SHOW of a new folder.
json EmptyShow();

// One cycle's play time, and where each slide starts, by the effects' nominal times.
struct ShowTimes {
  double seconds = 0;
  std::vector<double> starts;  // where each slide's part of the cycle begins: its in-effect
  std::vector<double> shows;   // where each slide's own time begins, after its in-effect
};
ShowTimes TimesOf(const authoring::Manifest& manifest);

// The effects, choices and limits the page offers, as /api/state gives them.
json EffectsJson();
json ChoicesJson();
json LimitsJson();
// An upload is refused beyond the largest picture make reads.
inline constexpr uint64_t kUploadBytes = picture::kLargestPictureFile;

}  // namespace tools::studio
