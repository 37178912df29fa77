// Records are made from the same reading of a show as pictavo info, so the catalogue and the
// listing never disagree on a slide or a warning. SHA-256 comes from OpenSSL, whose digest runs
// on the processor's SHA instructions: a scan reads hundreds of megabytes a second.
#include "inspect/catalogue.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "authoring/dos_text.h"
#include "authoring/effect_names.h"
#include "inspect/show_reader.h"
#include "player/cycle_time.h"

namespace inspect {
namespace {

using Json = nlohmann::ordered_json;

// The field's bytes are DOS text, and the conversion to UTF-8 is what lets RecordJson write them
// as JSON strings.
std::string RecordText(const uint8_t* field, size_t capacity) {
  std::string text = authoring::FieldText(field, capacity);
  return authoring::DosToUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The values are placed by position, so their order must follow the fields of CatalogueSlide.
// Several neighbours are strings, and two of them swapped would still compile. RecordFromJson
// fills the slides the same way.
CatalogueSlide SlideOf(const SlideRecord& r) {
  return {RecordText(r.Name, kSlideNameCapacity),
          RecordText(r.Description, kDescriptionCapacity),
          Real6ToDouble(r.Duration),
          authoring::EffectLabel(SlideInEffect(r)),
          authoring::EffectLabel(SlideOutEffect(r)),
          r.DirectFlag != 0};
}

Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Null means no time is known. A value that is not a string throws nlohmann's type error and a
// string of another shape throws invalid_argument; RecordFromJson catches both. The count of 7
// includes the zone letter, so a stamp cut off before its Z is refused.
std::optional<int64_t> TimeStampOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = value.get<std::string>();
  std::tm parts{};
  char zone = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
      zone != 'Z')
    throw std::invalid_argument("\"modified\" is no time stamp such as 1994-03-12T10:20:00Z");
  // A tm counts years from 1900 and months from 0, so 1994-03 becomes 94 and 2. timegm then reads
  // the parts as UTC, whatever the local zone, which makes this the inverse of TimeStampText.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return int64_t(timegm(&parts));
}

std::optional<std::string> TextOrNull(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace

// The 32 digest bytes become 64 lower-case digits, the only form RecordFromJson accepts.
// CopyFinder also compares this text as it stands, so the case must not vary.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// Problems in the show do not stop the record: they are kept as its warnings. same_as is not set
// here; CopyFinder::Mark fills it in.
CatalogueRecord DescribeShow(const std::string& path, std::optional<std::string> member,
                             std::optional<int64_t> modified, const std::vector<uint8_t>& bytes) {
  ShowInspection inspection = InspectShow(bytes);
  CatalogueRecord record;
  record.path = path;
  record.member = std::move(member);
  record.modified = modified;
  record.size = bytes.size();
  record.sha256 = Sha256Hex(bytes);
  record.name_field = inspection.name_field;
  // This is what the count byte says, or 0 when there is none, and not the length of slides.
  record.slide_count = inspection.count_byte.value_or(0);
  // CycleSeconds takes the records as one contiguous array, while the inspection holds each inside
  // a SlideInfo, so they are copied out.
  std::vector<SlideRecord> tables;
  for (const SlideInfo& slide : inspection.slides) {
    record.slides.push_back(SlideOf(slide.record));
    tables.push_back(slide.record);
  }
  for (const ShowProblem& problem : inspection.problems) record.warnings.push_back(problem.message);
  record.play_seconds = CycleSeconds(tables.data(), int(tables.size()));
  return record;
}

// gmtime_r fails when the year does not fit in an int, and "?" is given then. The longest year
// that fits has 11 characters with its sign, so the text stays within the 40 bytes.
std::string TimeStampText(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm parts{};
  if (!gmtime_r(&t, &parts)) return "?";
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string RecordPlace(const CatalogueRecord& record) {
  return record.member ? record.path + "!" + *record.member : record.path;
}

std::string PlayTimeText(double seconds) {
  // NaN, infinity and negative times become 0, and the cap keeps llround within its range.
  // Rounding comes before the split into units: 3599.6 becomes 3600 and prints as 1:00:00, never
  // as 59:60.
  const int64_t whole = std::isfinite(seconds) && seconds > 0 ? int64_t(std::llround(std::min(seconds, 1e12))) : 0;
  char text[48];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)(whole / 3600), (long long)(whole / 60 % 60),
                  (long long)(whole % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", (long long)(whole / 60), (long long)(whole % 60));
  return text;
}

// emplace leaves an existing entry alone, so the first record marked with a digest stays the
// original. With three equal shows marked in turn, the second and third both name the first; the
// order of calls therefore decides which one counts as the copy.
void CopyFinder::Mark(CatalogueRecord* record) {
  auto [at, first] = first_place_.emplace(record->sha256, RecordPlace(*record));
  record->same_as = first ? std::nullopt : std::optional<std::string>(at->second);
}

// An indent of -1 keeps the record on one line, and line ends inside strings are escaped, so
// RecordsFromNdjson can split on '\n'. Bytes that are not UTF-8, as a path may hold, are replaced
// where dump would otherwise throw.
std::string RecordJson(const CatalogueRecord& record) {
  Json slides = Json::array();
  for (const CatalogueSlide& s : record.slides)
    slides.push_back({{"name", s.name},
                      {"description", s.description},
                      {"duration", s.duration},
                      {"in_effect", s.in_effect},
                      {"out_effect", s.out_effect},
                      {"direct", s.direct}});
  Json line = {{"path", record.path},
               {"member", OrNull(record.member)},
               {"modified", record.modified ? Json(TimeStampText(*record.modified)) : Json(nullptr)},
               {"size", record.size},
               {"sha256", record.sha256},
               {"name_field", OrNull(record.name_field)},
               {"slide_count", record.slide_count},
               {"slides", slides},
               {"warnings", record.warnings},
               {"play_seconds", record.play_seconds},
               {"same_as", OrNull(record.same_as)}};
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Only path and sha256 are required; other missing keys take a default. The record is built in r
// and moved out at the end, so a failure leaves the caller's record untouched.
bool RecordFromJson(const std::string& line, CatalogueRecord* record, std::string* error) {
  try {
    const Json j = Json::parse(line);
    CatalogueRecord r;
    r.path = j.at("path").get<std::string>();
    r.member = TextOrNull(j.value("member", Json(nullptr)));
    r.modified = TimeStampOf(j.value("modified", Json(nullptr)));
    r.size = j.value("size", uint64_t(0));
    r.sha256 = j.at("sha256").get<std::string>();
    if (r.sha256.size() != 64 || r.sha256.find_first_not_of("0123456789abcdef") != std::string::npos) {
      *error = "\"sha256\" is no SHA-256 in hex";
      return false;
    }
    r.name_field = TextOrNull(j.value("name_field", Json(nullptr)));
    r.slide_count = j.value("slide_count", 0);
    for (const Json& s : j.value("slides", Json::array()))
      r.slides.push_back({s.value("name", ""), s.value("description", ""), s.value("duration", 0.0),
                          s.value("in_effect", ""), s.value("out_effect", ""), s.value("direct", false)});
    r.warnings = j.value("warnings", std::vector<std::string>{});
    r.play_seconds = j.value("play_seconds", 0.0);
    r.same_as = TextOrNull(j.value("same_as", Json(nullptr)));
    *record = std::move(r);
    return true;
  } catch (const std::invalid_argument& e) {
    *error = e.what();
    return false;
  } catch (const Json::exception& e) {
    // nlohmann's messages start with "[json.exception.KIND.ID] "; the rest is the reason.
    std::string what = e.what();
    // For example, "[json.exception.out_of_range.403] key 'path' not found" is cut to "key 'path'
    // not found".
    size_t end = what.find("] ");
    *error = end == std::string::npos ? what : what.substr(end + 2);
    return false;
  }
}

// Records are appended, and those read before a bad line stay in the vector when this returns
// false.
bool RecordsFromNdjson(const std::string& text, std::vector<CatalogueRecord>* records, std::string* error) {
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // Blank lines are skipped after being counted, so the number in an error matches the line in
    // the file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    CatalogueRecord record;
    std::string why;
    if (!RecordFromJson(line, &record, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    records->push_back(std::move(record));
  }
  return true;
}

}  // namespace inspect
