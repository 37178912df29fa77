// Code page 437, the character set of the PC the shows were made on.
#include "authoring/dos_text.h"

#include <cstdio>

namespace authoring {

namespace {

// Indexed by the byte itself. Entry 0 stays U+0000, so a NUL byte comes out as NUL and not as a
// picture character.
constexpr char32_t kLowGlyphs[32] = {0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                     0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                     0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                     0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by byte - 0x80: byte 0x80 is entry 0, U+00C7, and byte 0xFF is entry 127, U+00A0.
constexpr char32_t kHighGlyphs[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t kDeleteGlyph = 0x2302;

// The two tables and the single glyph for 0x7F cover what differs from ASCII; bytes 0x20..0x7E are
// their own code points.
char32_t GlyphOf(uint8_t b) {
  if (b < 0x20) return kLowGlyphs[b];
  if (b == 0x7F) return kDeleteGlyph;
  if (b >= 0x80) return kHighGlyphs[b - 0x80];
  return b;
}

// Three bytes are the longest form needed, because the glyph tables stay below U+10000. U+00C7
// becomes C3 87, and U+2302 becomes E2 8C 82.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(char(c));
  } else if (c < 0x800) {
    out->push_back(char(0xC0 | (c >> 6)));
    out->push_back(char(0x80 | (c & 0x3F)));
  } else {
    out->push_back(char(0xE0 | (c >> 12)));
    out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(char(0x80 | (c & 0x3F)));
  }
}

// Decodes one character at *i; false on a malformed sequence.
bool NextCodePoint(std::string_view s, size_t* i, char32_t* c) {
  // The caller must make sure that *i is inside the text. The high bits of this first byte tell
  // how many continuation bytes follow and which of its own bits belong to the value.
  auto b = uint8_t(s[*i]);
  size_t extra;
  char32_t value;
  if (b < 0x80) {
    extra = 0, value = b;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1, value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, value = b & 0x07;
  } else {
    return false;
  }
  // The last byte needed is at *i + extra. A two-byte character at index 0 of a one-byte text
  // gives 1 >= 1 and fails before anything past the end is read.
  if (*i + extra >= s.size()) return false;
  for (size_t k = 1; k <= extra; ++k) {
    auto t = uint8_t(s[*i + k]);
    if ((t & 0xC0) != 0x80) return false;
    value = (value << 6) | (t & 0x3F);
  }
  *i += extra + 1;
  *c = value;
  return true;
}

}  // namespace

std::string DosToUtf8(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) AppendUtf8(GlyphOf(bytes[i]), &out);
  return out;
}

// On failure dos holds the characters converted up to the bad one, so callers should use it only
// after true.
bool Utf8ToDos(std::string_view utf8, std::string* dos, std::string* error) {
  dos->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    if (!NextCodePoint(utf8, &i, &c)) {
      *error = "the text is not valid UTF-8";
      return false;
    }
    // ASCII goes straight through, control characters included, which lets the search below leave
    // out bytes 0x20..0x7E.
    if (c < 0x80) {
      dos->push_back(char(c));
      continue;
    }
    int found = -1;
    // Runs GlyphOf backwards by trying the bytes in turn. U+00E9 is entry 2 of the high table, so
    // it is found at byte 0x82; U+263A is found at byte 0x01.
    for (int b = 1; b < 256 && found < 0; ++b)
      if ((b < 0x20 || b >= 0x7F) && GlyphOf(uint8_t(b)) == c) found = b;
    if (found < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      *error = std::string("the character ") + code + " has no form in the DOS code page 437";
      return false;
    }
    dos->push_back(char(found));
  }
  return true;
}

// The first byte is the stored length and the text starts right after it, so field must have
// capacity + 1 bytes. The result is still in code page 437, not UTF-8.
std::string FieldText(const uint8_t* field, size_t capacity) {
  size_t n = field[0] < capacity ? field[0] : capacity;
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

}  // namespace authoring
