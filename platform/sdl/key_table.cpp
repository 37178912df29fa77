// The scancode table. Each row gives the words for the plain key and with Shift, Ctrl and Alt;
// the BIOS looks at Alt first, then Ctrl, then Shift, and so does BiosKeyWord.
#include "platform/sdl/key_table.h"

namespace {

// Turns an SDL scancode and the held modifiers into a 16-bit key word by looking it up in a
// constant table. BiosKeyWord lets FindRow scan kRows for the scancode, then takes one of the four
// words in the row it finds. The row's KeyKind decides which lock key, if any, may swap the normal
// and Shift words. A result of 0 means no word, whether the key has no row or the chosen column
// holds 0. Nothing here changes at run time, so calls depend on no earlier call.
enum KeyKind : uint8_t {
  kPlain,   // the Shift column is used with Shift held
  kLetter,  // Caps Lock turns Shift round
  kKeypad,  // Num Lock turns Shift round: digits, or the cursor function
};

// In each word the high byte is a scan code and the low byte the character, or 0 where the key
// gives none: 0x0231 is scan code 0x02 with '1' (0x31), and F1's 0x3B00 has no character.
struct KeyRow {
  SDL_Scancode scancode;
  KeyKind kind;
  // The rows below are filled by position, so reordering these fields would silently swap the
  // modifiers' words.
  uint16_t normal, shift, ctrl, alt;
};

// ch must be a lower-case ASCII letter: 32 less is its capital, 96 less its control code, and Alt
// keeps the scan code alone. With 0x10 and 'q' (0x71) the words are 0x1071, 0x1051, 0x1011 and
// 0x1000.
#define LETTER(sc, scan, ch) \
  {sc, kLetter, uint16_t((scan) << 8 | (ch)), uint16_t((scan) << 8 | ((ch) - 32)), uint16_t((scan) << 8 | ((ch) - 96)), uint16_t((scan) << 8)}

// Row order does not affect the result as long as each scancode appears once; of two rows for the
// same key, only the first would ever be found.
constexpr KeyRow kRows[] = {
    {SDL_SCANCODE_ESCAPE, kPlain, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_1, kPlain, 0x0231, 0x0221, 0x0000, 0x7800},
    {SDL_SCANCODE_2, kPlain, 0x0332, 0x0340, 0x0300, 0x7900},
    {SDL_SCANCODE_3, kPlain, 0x0433, 0x0423, 0x0000, 0x7A00},
    {SDL_SCANCODE_4, kPlain, 0x0534, 0x0524, 0x0000, 0x7B00},
    {SDL_SCANCODE_5, kPlain, 0x0635, 0x0625, 0x0000, 0x7C00},
    {SDL_SCANCODE_6, kPlain, 0x0736, 0x075E, 0x071E, 0x7D00},
    {SDL_SCANCODE_7, kPlain, 0x0837, 0x0826, 0x0000, 0x7E00},
    {SDL_SCANCODE_8, kPlain, 0x0938, 0x092A, 0x0000, 0x7F00},
    {SDL_SCANCODE_9, kPlain, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {SDL_SCANCODE_0, kPlain, 0x0B30, 0x0B29, 0x0000, 0x8100},
    {SDL_SCANCODE_MINUS, kPlain, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, kPlain, 0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {SDL_SCANCODE_BACKSPACE, kPlain, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, kPlain, 0x0F09, 0x0F00, 0x9400, 0xA500},
    LETTER(SDL_SCANCODE_Q, 0x10, 'q'),
    LETTER(SDL_SCANCODE_W, 0x11, 'w'),
    LETTER(SDL_SCANCODE_E, 0x12, 'e'),
    LETTER(SDL_SCANCODE_R, 0x13, 'r'),
    LETTER(SDL_SCANCODE_T, 0x14, 't'),
    LETTER(SDL_SCANCODE_Y, 0x15, 'y'),
    LETTER(SDL_SCANCODE_U, 0x16, 'u'),
    LETTER(SDL_SCANCODE_I, 0x17, 'i'),
    LETTER(SDL_SCANCODE_O, 0x18, 'o'),
    LETTER(SDL_SCANCODE_P, 0x19, 'p'),
    {SDL_SCANCODE_LEFTBRACKET, kPlain, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, kPlain, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_RETURN, kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    LETTER(SDL_SCANCODE_A, 0x1E, 'a'),
    LETTER(SDL_SCANCODE_S, 0x1F, 's'),
    LETTER(SDL_SCANCODE_D, 0x20, 'd'),
    LETTER(SDL_SCANCODE_F, 0x21, 'f'),
    LETTER(SDL_SCANCODE_G, 0x22, 'g'),
    LETTER(SDL_SCANCODE_H, 0x23, 'h'),
    LETTER(SDL_SCANCODE_J, 0x24, 'j'),
    LETTER(SDL_SCANCODE_K, 0x25, 'k'),
    LETTER(SDL_SCANCODE_L, 0x26, 'l'),
    {SDL_SCANCODE_SEMICOLON, kPlain, 0x273B, 0x273A, 0x0000, 0x2700},
    {SDL_SCANCODE_APOSTROPHE, kPlain, 0x2827, 0x2822, 0x0000, 0x2800},
    {SDL_SCANCODE_GRAVE, kPlain, 0x2960, 0x297E, 0x0000, 0x2900},
    {SDL_SCANCODE_BACKSLASH, kPlain, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    LETTER(SDL_SCANCODE_Z, 0x2C, 'z'),
    LETTER(SDL_SCANCODE_X, 0x2D, 'x'),
    LETTER(SDL_SCANCODE_C, 0x2E, 'c'),
    LETTER(SDL_SCANCODE_V, 0x2F, 'v'),
    LETTER(SDL_SCANCODE_B, 0x30, 'b'),
    LETTER(SDL_SCANCODE_N, 0x31, 'n'),
    LETTER(SDL_SCANCODE_M, 0x32, 'm'),
    {SDL_SCANCODE_COMMA, kPlain, 0x332C, 0x333C, 0x0000, 0x3300},
    {SDL_SCANCODE_PERIOD, kPlain, 0x342E, 0x343E, 0x0000, 0x3400},
    {SDL_SCANCODE_SLASH, kPlain, 0x352F, 0x353F, 0x0000, 0x3500},
    {SDL_SCANCODE_SPACE, kPlain, 0x3920, 0x3920, 0x3920, 0x3920},
    // The 102nd key, between left Shift and Z on keyboards that have it.
    {SDL_SCANCODE_NONUSBACKSLASH, kPlain, 0x565C, 0x567C, 0x0000, 0x0000},
    {SDL_SCANCODE_F1, kPlain, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, kPlain, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, kPlain, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, kPlain, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, kPlain, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, kPlain, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, kPlain, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, kPlain, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, kPlain, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, kPlain, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, kPlain, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, kPlain, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // Keypad: the Shift column holds the digits that Num Lock gives.
    {SDL_SCANCODE_KP_7, kKeypad, 0x4700, 0x4737, 0x7700, 0x0000},
    {SDL_SCANCODE_KP_8, kKeypad, 0x4800, 0x4838, 0x8D00, 0x0000},
    {SDL_SCANCODE_KP_9, kKeypad, 0x4900, 0x4939, 0x8400, 0x0000},
    {SDL_SCANCODE_KP_MINUS, kPlain, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_4, kKeypad, 0x4B00, 0x4B34, 0x7300, 0x0000},
    {SDL_SCANCODE_KP_5, kKeypad, 0x4C00, 0x4C35, 0x8F00, 0x0000},
    {SDL_SCANCODE_KP_6, kKeypad, 0x4D00, 0x4D36, 0x7400, 0x0000},
    {SDL_SCANCODE_KP_PLUS, kPlain, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_1, kKeypad, 0x4F00, 0x4F31, 0x7500, 0x0000},
    {SDL_SCANCODE_KP_2, kKeypad, 0x5000, 0x5032, 0x9100, 0x0000},
    {SDL_SCANCODE_KP_3, kKeypad, 0x5100, 0x5133, 0x7600, 0x0000},
    {SDL_SCANCODE_KP_0, kKeypad, 0x5200, 0x5230, 0x9200, 0x0000},
    {SDL_SCANCODE_KP_PERIOD, kKeypad, 0x5300, 0x532E, 0x9300, 0x0000},
    {SDL_SCANCODE_KP_MULTIPLY, kPlain, 0x372A, 0x372A, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_DIVIDE, kPlain, 0x352F, 0x352F, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_ENTER, kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    // The grey cursor block: extended keys whatever Shift and Num Lock say.
    {SDL_SCANCODE_HOME, kPlain, 0x4700, 0x4700, 0x7700, 0x9700},
    {SDL_SCANCODE_UP, kPlain, 0x4800, 0x4800, 0x8D00, 0x9800},
    {SDL_SCANCODE_PAGEUP, kPlain, 0x4900, 0x4900, 0x8400, 0x9900},
    {SDL_SCANCODE_LEFT, kPlain, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {SDL_SCANCODE_RIGHT, kPlain, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {SDL_SCANCODE_END, kPlain, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {SDL_SCANCODE_DOWN, kPlain, 0x5000, 0x5000, 0x9100, 0xA000},
    {SDL_SCANCODE_PAGEDOWN, kPlain, 0x5100, 0x5100, 0x7600, 0xA100},
    {SDL_SCANCODE_INSERT, kPlain, 0x5200, 0x5200, 0x9200, 0xA200},
    {SDL_SCANCODE_DELETE, kPlain, 0x5300, 0x5300, 0x9300, 0xA300},
};

#undef LETTER

// The pointer leads into the constant table, so it stays valid and the caller has nothing to free;
// it is null when no row has the scancode.
const KeyRow* FindRow(SDL_Scancode scancode) {
  for (const KeyRow& row : kRows)
    if (row.scancode == scancode) return &row;
  return nullptr;
}

}  // namespace

uint16_t BiosKeyWord(SDL_Scancode scancode, KeyModifiers modifiers) {
  const KeyRow* row = FindRow(scancode);
  if (!row) return 0;
  // Alt's word is final even when it is 0: Alt with keypad 7 gives nothing and does not fall back
  // to the Ctrl or plain word.
  if (modifiers.alt) return row->alt;
  // Returning before the lock tests keeps Shift, Caps Lock and Num Lock out of Ctrl's words:
  // Ctrl+Shift+Tab gives 0x9400, just as Ctrl+Tab does.
  if (modifiers.ctrl) return row->ctrl;
  bool shifted = modifiers.shift;
  // Shift and Caps Lock together cancel out: A gives 0x1E41 with either one, but 0x1E61 with both
  // or neither. The digit row is kPlain, so Caps Lock leaves 1 at 0x0231.
  if (row->kind == kLetter && modifiers.caps_lock) shifted = !shifted;
  // Keypad 7 gives 0x4737 with Num Lock on and 0x4700 once Shift is held as well. A row has a
  // single kind, so at most one of these two swaps applies.
  if (row->kind == kKeypad && modifiers.num_lock) shifted = !shifted;
  // Keys that ignore Shift need no test here, because their rows hold the same word twice, as Home
  // does with 0x4700.
  return shifted ? row->shift : row->normal;
}
