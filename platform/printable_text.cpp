// Escaping is the last step before a message is written, so that every message gets it and no
// caller has to remember which of its parts came from the user.
#include "platform/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace {

void Escape(uint8_t byte, std::string* out) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", unsigned(byte));
  *out += text;
}

// The length of the UTF-8 sequence that starts at text[at], 0 when the bytes are not one.
size_t Utf8Length(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return uint8_t(text[i]); };
  uint8_t lead = byte(at);
  size_t n = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  uint32_t code = n == 2 ? (lead & 0x1Fu) : n == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (size_t i = 1; i < n; ++i) code = (code << 6) | (byte(at + i) & 0x3Fu);
  bool shortest = (n == 3 && code >= 0x800) || (n == 4 && code >= 0x10000) || n == 2;
  bool scalar = code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
  // The C1 controls (U+0080 to U+009F) are commands to a terminal as much as ESC is.
  bool control = code >= 0x80 && code <= 0x9F;
  return shortest && scalar && !control ? n : 0;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    auto byte = uint8_t(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(char(byte));
      ++at;
    } else if (size_t n = byte >= 0x80 ? Utf8Length(text, at) : 0) {
      out.append(text.substr(at, n));
      at += n;
    } else {
      Escape(byte, &out);
      ++at;
    }
  }
  return out;
}
