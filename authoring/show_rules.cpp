// The show and show-name rules, shared by every command of the companion and by the page.
#include "authoring/show_rules.h"

#include <algorithm>
#include <cstring>

#include "authoring/show_writer.h"

namespace authoring {

// No value means the file is accepted as a show; otherwise the text says why not. The checks go
// from the file's length to the count to the first record, each making the next read possible.
std::optional<std::string> NotAShowReason(const std::vector<uint8_t>& file) {
  if (file.size() < size_t(SlideTableOffset) + 1)
    return file.empty() ? std::string("the file is empty")
                        : "the file is " + std::to_string(file.size()) +
                              " bytes long and ends before the slide count at byte 25000";
  const uint8_t count = file[size_t(SlideTableOffset)];
  if (count == 0) {
    // A show without slides is valid only if it ends right at its count byte.
    if (file.size() == size_t(SlideTableOffset) + 1) return std::nullopt;
    return "its slide count at byte 25000 is 0, yet " + std::to_string(file.size() - SlideTableOffset - 1) +
           " bytes follow it";
  }
  if (RecordStart(1) + sizeof(SlideRecord) > file.size()) {
    if (count <= kMaxSlides) return std::nullopt;  // a show cut short inside its table
    return "its slide count at byte 25000 is " + std::to_string(count) + ", more than 70, and no record follows";
  }
  // The first record is read whatever else is damaged: it must describe a slide.
  SlideRecord r;
  std::memcpy(&r, file.data() + RecordStart(1), sizeof r);
  // The offset is widened to 64 bits, so a negative one fails the lower bound and adding the size
  // cannot overflow.
  const int64_t offset = SlideImageOffset(r);
  const uint32_t size = SlideImageSize(r);
  // Up to a quarter of the levels may exceed 63, which tolerates stray upper bits. Of 768 levels,
  // 575 in range give 2300 < 2304 and are refused; 576 pass.
  const auto levels = std::count_if(r.Palette.levels, r.Palette.levels + kDacBytes, [](uint8_t v) { return v <= 63; });
  if (r.Name[0] > kSlideNameCapacity || r.Description[0] > kDescriptionCapacity)
    return std::string("the first slide record's name or description is longer than the record holds");
  if (size < 2 || size > kImageBufferBytes || offset < int64_t(RecordStart(2)) ||
      offset + size > int64_t(kLargestShowFileBytes))
    return "the first slide record's image block (" + std::to_string(size) + " bytes at " + std::to_string(offset) +
           ") is no block of a show";
  if (levels * 4 < kDacBytes * 3) return std::string("the first slide record's palette is not one of 6-bit levels");
  return std::nullopt;
}

// The length byte must be the full field length, since names are padded with blanks that are
// stripped again here. One unprintable byte rejects the whole field, and a field of blanks alone
// counts as no name.
std::optional<std::string> NameFieldText(const std::vector<uint8_t>& file) {
  if (file.size() < size_t(kNameFieldOffset) + kNameFieldBytes || file[kNameFieldOffset] != kNameFieldLength)
    return std::nullopt;
  std::string text;
  for (size_t i = 1; i <= kNameFieldLength; ++i) {
    uint8_t c = file[size_t(kNameFieldOffset + i)];
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    text.push_back(char(c));
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

bool CheckShowName(const std::string& name, std::string* error) {
  for (char c : name)
    if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E) {
      *error = "the show name may hold only printable ASCII characters";
      return false;
    }
  // Padding and a real trailing blank look the same in the field: "AB " would be read back as
  // "AB".
  if (!name.empty() && name.back() == ' ') {
    *error = "the show name \"" + name + "\" ends with a blank, which the player would drop";
    return false;
  }
  if (name == "." || name == "..") {
    *error = "\"" + name + "\" cannot name a file";
    return false;
  }
  if (name.size() > kShowNameLength) {
    *error = "the show name \"" + name + "\" has " + std::to_string(name.size()) +
             " characters; a show name has at most " + std::to_string(kShowNameLength) +
             " characters: the player opens NAME.exe as a DOS file name";
    return false;
  }
  // The field is scratch space; only MakeNameField's verdict matters. An empty name passes the
  // checks above and is left to it.
  uint8_t field[kNameFieldBytes];
  return MakeNameField(name, field, error);
}

// The name field takes precedence. If it holds text that fails the check, that is an error, with
// no falling back to the file name. name is set even when false is returned.
bool ShowNameOf(const std::vector<uint8_t>& file, const std::string& file_name, std::string* name, std::string* error) {
  std::string why;
  if (std::optional<std::string> from_field = NameFieldText(file)) {
    *name = *from_field;
    if (CheckShowName(*name, &why)) return true;
    *error = "its name field holds \"" + *name + "\": " + why;
    return false;
  }
  // Takes off the directories and the last extension: shows/demo.v2.exe gives demo.v2.
  size_t slash = file_name.find_last_of('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  // A leading dot belongs to the name, as for a hidden file.
  *name = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  if (CheckShowName(*name, &why)) return true;
  *error = "the file's base name cannot name a show: " + why;
  return false;
}

}  // namespace authoring
