// The browser key table gives the BIOS words the window gives: Alt before Ctrl before Shift,
// Caps Lock for letters only, Num Lock for the keypad only, nothing for modifiers and unknown keys.
#include <gtest/gtest.h>

#include "platform/web/key_table.h"

namespace {

// The word packs two bytes as the PC keyboard BIOS does, scan code high and ASCII low: 0x1E61 is
// scan code 0x1E with 0x61, 'a'. A low byte of zero means the key has no character.
struct KeyCase {
  const char* code;
  BrowserKeyModifiers modifiers;
  uint16_t word;
};

// The flags are positional, in the order Shift, Ctrl, Alt, Caps Lock, Num Lock. Reordering the
// struct's fields would still compile and quietly change what each case below presses.
constexpr BrowserKeyModifiers kNone{false, false, false, false, false};
constexpr BrowserKeyModifiers kShift{true, false, false, false, false};
constexpr BrowserKeyModifiers kCtrl{false, true, false, false, false};
constexpr BrowserKeyModifiers kAlt{false, false, true, false, false};
constexpr BrowserKeyModifiers kCtrlAltShift{true, true, true, false, false};
constexpr BrowserKeyModifiers kCaps{false, false, false, true, false};
constexpr BrowserKeyModifiers kShiftCaps{true, false, false, true, false};
constexpr BrowserKeyModifiers kNum{false, false, false, false, true};
constexpr BrowserKeyModifiers kShiftNum{true, false, false, false, true};

TEST(WebKeyTable, WordsAsTheBiosStoresThem) {
  // Some rows pin a cancellation: Shift with Caps Lock gives the small letter again (0x1E61), and
  // Shift with Num Lock turns Numpad7 back into Home (0x4700).
  const KeyCase cases[] = {
      {"KeyA", kNone, 0x1E61},       {"KeyA", kShift, 0x1E41},        {"KeyA", kCtrl, 0x1E01},
      {"KeyA", kAlt, 0x1E00},        {"KeyA", kCtrlAltShift, 0x1E00}, {"KeyA", kCaps, 0x1E41},
      {"KeyA", kShiftCaps, 0x1E61},  {"Digit1", kCaps, 0x0231},       {"Digit1", kShift, 0x0221},
      {"Escape", kNone, 0x011B},     {"Enter", kNone, 0x1C0D},        {"Space", kAlt, 0x3920},
      {"F1", kNone, 0x3B00},         {"F12", kCtrl, 0x8A00},          {"Numpad7", kNone, 0x4700},
      {"Numpad7", kNum, 0x4737},     {"Numpad7", kShiftNum, 0x4700},  {"Home", kNum, 0x4700},
      {"NumpadEnter", kAlt, 0xA600}, {"ArrowLeft", kShift, 0x4B00},   {"IntlBackslash", kShift, 0x567C},
      {"Quote", kShift, 0x2822},     {"Backquote", kNone, 0x2960},
  };
  // A failure prints the code alone, so the word it expected tells which modifier row went wrong.
  for (const KeyCase& c : cases) EXPECT_EQ(BiosKeyWordForCode(c.code, c.modifiers), c.word) << c.code;
}

TEST(WebKeyTable, NothingForModifiersAndKeysThePcLacks) {
  // The empty string and "keya" check that a code must match exactly, capitals included. Zero is
  // the answer for no key.
  for (const char* code : {"ShiftLeft", "ControlRight", "AltLeft", "MetaLeft", "CapsLock", "NumLock", "Pause",
                           "PrintScreen", "ContextMenu", "", "keya"})
    EXPECT_EQ(BiosKeyWordForCode(code, kNone), 0) << code;
}

}  // namespace
