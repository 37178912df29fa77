// The catalogue of a collection: one record for every show found, with what a curator looks
// for (its checksum, slides, play time, warnings, and the first place it was found when it is a
// copy), written as one JSON object a line (the scan's --json) and read back from such lines.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace inspect {

struct CatalogueSlide {
  std::string name;
  std::string description;
  double duration = 0;
  std::string in_effect;  // by name, or the bare number of one that selects nothing
  std::string out_effect;
  bool direct = false;  // the change after it leaves out black and the next palette
};

struct CatalogueRecord {
  std::string path;                   // the file as found: a loose show or the outermost archive
  std::optional<std::string> member;  // the path inside the archive, as INNER.ZIP!SUNSET.EXE
  std::optional<int64_t> modified;    // seconds since 1970 (UTC): the member's time stamp, or the file's
  uint64_t size = 0;
  std::string sha256;  // lower-case hex
  std::optional<std::string> name_field;
  int slide_count = 0;
  std::vector<CatalogueSlide> slides;  // the records complete in the file
  std::vector<std::string> warnings;   // what would stop the player, in the order it meets them
  double play_seconds = 0;             // one cycle
  std::optional<std::string> same_as;  // the place of the first record with this sha256
};

// The SHA-256 of bytes as lower-case hex.
std::string Sha256Hex(const std::vector<uint8_t>& bytes);
// The record of a show found at path (with member inside an archive).
CatalogueRecord DescribeShow(const std::string& path, std::optional<std::string> member,
                             std::optional<int64_t> modified, const std::vector<uint8_t>& bytes);
// A time stamp as the records write it: "1994-03-12T10:20:00Z", in UTC.
std::string TimeStampText(int64_t seconds);
// Where a record's show is, as every command reads it: PATH or ARCHIVE!MEMBER.
std::string RecordPlace(const CatalogueRecord& record);

// A play time as people read it: "0:42", "12:05", "1:02:03", rounded to the second.
std::string PlayTimeText(double seconds);

// Sets same_as of records in the order given: the first place each sha256 was met at.
class CopyFinder {
 public:
  void Mark(CatalogueRecord* record);

 private:
  std::map<std::string, std::string> first_place_;
};

// One line of JSON without its newline; texts that are not UTF-8 have their bad bytes replaced.
std::string RecordJson(const CatalogueRecord& record);
// A record from one such line; false with the reason in error when it is no record.
bool RecordFromJson(const std::string& line, CatalogueRecord* record, std::string* error);
// Every record of an NDJSON text (blank lines skipped); false with "line N: reason" in error.
bool RecordsFromNdjson(const std::string& text, std::vector<CatalogueRecord>* records, std::string* error);

}  // namespace inspect
