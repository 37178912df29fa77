// Texts of slide records in the DOS code page 437, shown and edited as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace authoring {

// Each byte as its code page 437 character; 0x01..0x1F and 0x7F as their graphic glyphs, so
// that no control character but NUL reaches a listing.
std::string DosToUtf8(const uint8_t* bytes, size_t n);
// Back to bytes; U+0001..U+001F and U+007F are taken as the bytes themselves too. False, with
// the offending character named, for one that code page 437 lacks or for broken UTF-8.
bool Utf8ToDos(std::string_view utf8, std::string* dos, std::string* error);
// The text of a length-prefixed field of the given capacity: min(length, capacity) bytes.
std::string FieldText(const uint8_t* field, size_t capacity);

}  // namespace authoring
