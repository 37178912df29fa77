// The browser key code table. Each row gives the words for the plain key and with Shift, Ctrl
// and Alt; the BIOS looks at Alt first, then Ctrl, then Shift, and so does BiosKeyWordForCode.
#include "platform/web/key_table.h"

#include <cstring>

namespace {

enum KeyKind : uint8_t {
  kPlain,   // the Shift column is used with Shift held
  kLetter,  // Caps Lock turns Shift round
  kKeypad,  // Num Lock turns Shift round: digits, or the cursor function
};

struct KeyRow {
  const char* code;
  KeyKind kind;
  uint16_t normal, shift, ctrl, alt;
};

#define LETTER(code, scan, ch) \
  {code, kLetter, uint16_t((scan) << 8 | (ch)), uint16_t((scan) << 8 | ((ch) - 32)), uint16_t((scan) << 8 | ((ch) - 96)), uint16_t((scan) << 8)}

constexpr KeyRow kRows[] = {
    {"Escape", kPlain, 0x011B, 0x011B, 0x011B, 0x0100},
    {"Digit1", kPlain, 0x0231, 0x0221, 0x0000, 0x7800},
    {"Digit2", kPlain, 0x0332, 0x0340, 0x0300, 0x7900},
    {"Digit3", kPlain, 0x0433, 0x0423, 0x0000, 0x7A00},
    {"Digit4", kPlain, 0x0534, 0x0524, 0x0000, 0x7B00},
    {"Digit5", kPlain, 0x0635, 0x0625, 0x0000, 0x7C00},
    {"Digit6", kPlain, 0x0736, 0x075E, 0x071E, 0x7D00},
    {"Digit7", kPlain, 0x0837, 0x0826, 0x0000, 0x7E00},
    {"Digit8", kPlain, 0x0938, 0x092A, 0x0000, 0x7F00},
    {"Digit9", kPlain, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {"Digit0", kPlain, 0x0B30, 0x0B29, 0x0000, 0x8100},
    {"Minus", kPlain, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"Equal", kPlain, 0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {"Backspace", kPlain, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", kPlain, 0x0F09, 0x0F00, 0x9400, 0xA500},
    LETTER("KeyQ", 0x10, 'q'),
    LETTER("KeyW", 0x11, 'w'),
    LETTER("KeyE", 0x12, 'e'),
    LETTER("KeyR", 0x13, 'r'),
    LETTER("KeyT", 0x14, 't'),
    LETTER("KeyY", 0x15, 'y'),
    LETTER("KeyU", 0x16, 'u'),
    LETTER("KeyI", 0x17, 'i'),
    LETTER("KeyO", 0x18, 'o'),
    LETTER("KeyP", 0x19, 'p'),
    {"BracketLeft", kPlain, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"BracketRight", kPlain, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {"Enter", kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    LETTER("KeyA", 0x1E, 'a'),
    LETTER("KeyS", 0x1F, 's'),
    LETTER("KeyD", 0x20, 'd'),
    LETTER("KeyF", 0x21, 'f'),
    LETTER("KeyG", 0x22, 'g'),
    LETTER("KeyH", 0x23, 'h'),
    LETTER("KeyJ", 0x24, 'j'),
    LETTER("KeyK", 0x25, 'k'),
    LETTER("KeyL", 0x26, 'l'),
    {"Semicolon", kPlain, 0x273B, 0x273A, 0x0000, 0x2700},
    {"Quote", kPlain, 0x2827, 0x2822, 0x0000, 0x2800},
    {"Backquote", kPlain, 0x2960, 0x297E, 0x0000, 0x2900},
    {"Backslash", kPlain, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    LETTER("KeyZ", 0x2C, 'z'),
    LETTER("KeyX", 0x2D, 'x'),
    LETTER("KeyC", 0x2E, 'c'),
    LETTER("KeyV", 0x2F, 'v'),
    LETTER("KeyB", 0x30, 'b'),
    LETTER("KeyN", 0x31, 'n'),
    LETTER("KeyM", 0x32, 'm'),
    {"Comma", kPlain, 0x332C, 0x333C, 0x0000, 0x3300},
    {"Period", kPlain, 0x342E, 0x343E, 0x0000, 0x3400},
    {"Slash", kPlain, 0x352F, 0x353F, 0x0000, 0x3500},
    {"Space", kPlain, 0x3920, 0x3920, 0x3920, 0x3920},
    // The 102nd key, between left Shift and Z on keyboards that have it.
    {"IntlBackslash", kPlain, 0x565C, 0x567C, 0x0000, 0x0000},
    {"F1", kPlain, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", kPlain, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", kPlain, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", kPlain, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", kPlain, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", kPlain, 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", kPlain, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", kPlain, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", kPlain, 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", kPlain, 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", kPlain, 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", kPlain, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // Keypad: the Shift column holds the digits that Num Lock gives.
    {"Numpad7", kKeypad, 0x4700, 0x4737, 0x7700, 0x0000},
    {"Numpad8", kKeypad, 0x4800, 0x4838, 0x8D00, 0x0000},
    {"Numpad9", kKeypad, 0x4900, 0x4939, 0x8400, 0x0000},
    {"NumpadSubtract", kPlain, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"Numpad4", kKeypad, 0x4B00, 0x4B34, 0x7300, 0x0000},
    {"Numpad5", kKeypad, 0x4C00, 0x4C35, 0x8F00, 0x0000},
    {"Numpad6", kKeypad, 0x4D00, 0x4D36, 0x7400, 0x0000},
    {"NumpadAdd", kPlain, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"Numpad1", kKeypad, 0x4F00, 0x4F31, 0x7500, 0x0000},
    {"Numpad2", kKeypad, 0x5000, 0x5032, 0x9100, 0x0000},
    {"Numpad3", kKeypad, 0x5100, 0x5133, 0x7600, 0x0000},
    {"Numpad0", kKeypad, 0x5200, 0x5230, 0x9200, 0x0000},
    {"NumpadDecimal", kKeypad, 0x5300, 0x532E, 0x9300, 0x0000},
    {"NumpadMultiply", kPlain, 0x372A, 0x372A, 0x9600, 0x3700},
    {"NumpadDivide", kPlain, 0x352F, 0x352F, 0x9500, 0xA400},
    {"NumpadEnter", kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    // The grey cursor block: extended keys whatever Shift and Num Lock say.
    {"Home", kPlain, 0x4700, 0x4700, 0x7700, 0x9700},
    {"ArrowUp", kPlain, 0x4800, 0x4800, 0x8D00, 0x9800},
    {"PageUp", kPlain, 0x4900, 0x4900, 0x8400, 0x9900},
    {"ArrowLeft", kPlain, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"ArrowRight", kPlain, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"End", kPlain, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"ArrowDown", kPlain, 0x5000, 0x5000, 0x9100, 0xA000},
    {"PageDown", kPlain, 0x5100, 0x5100, 0x7600, 0xA100},
    {"Insert", kPlain, 0x5200, 0x5200, 0x9200, 0xA200},
    {"Delete", kPlain, 0x5300, 0x5300, 0x9300, 0xA300},
};

#undef LETTER

const KeyRow* FindRow(const char* code) {
  for (const KeyRow& row : kRows)
    if (std::strcmp(row.code, code) == 0) return &row;
  return nullptr;
}

}  // namespace

uint16_t BiosKeyWordForCode(const char* code, BrowserKeyModifiers modifiers) {
  const KeyRow* row = FindRow(code);
  if (!row) return 0;
  if (modifiers.alt) return row->alt;
  if (modifiers.ctrl) return row->ctrl;
  bool shifted = modifiers.shift;
  if (row->kind == kLetter && modifiers.caps_lock) shifted = !shifted;
  if (row->kind == kKeypad && modifiers.num_lock) shifted = !shifted;
  return shifted ? row->shift : row->normal;
}
