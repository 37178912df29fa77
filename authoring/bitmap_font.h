// Our own 5 x 7 bitmap font in a 6 x 8 cell, for the demo's lettering and the contact sheet.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace authoring {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;

// Seven rows of the glyph for a character, bit 4 the leftmost column; printable ASCII has its
// own glyph, every other character a box.
const uint8_t* GlyphRows(char c);
// Width in pixels of a line of text, the last cell's spacing column left out.
int TextWidth(std::string_view text, int scale);
// Calls plot(x, y) for every lit pixel of text with its top left corner at (x, y), each font
// pixel drawn as scale x scale pixels.
void ForEachTextPixel(std::string_view text, int x, int y, int scale, const std::function<void(int, int)>& plot);
// Letters text into an indexed picture, clipped at its edges.
void DrawText(uint8_t* pixels, int width, int height, int x, int y, std::string_view text, uint8_t colour, int scale);

}  // namespace authoring
