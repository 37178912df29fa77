// The scancode table against the BIOS key words of a US keyboard, modifiers and locks included.
#include <gtest/gtest.h>

#include "platform/sdl/key_table.h"

namespace {

// The fields are filled by position: Shift, Ctrl, Alt, Caps Lock, Num Lock. As all five are bool,
// reordering them in KeyModifiers would still compile and quietly change what these constants
// mean.
constexpr KeyModifiers kNone{false, false, false, false, false};
constexpr KeyModifiers kShift{true, false, false, false, false};
constexpr KeyModifiers kCtrl{false, true, false, false, false};
constexpr KeyModifiers kAlt{false, false, true, false, false};
constexpr KeyModifiers kCtrlAlt{false, true, true, false, false};
constexpr KeyModifiers kCaps{false, false, false, true, false};
constexpr KeyModifiers kCapsShift{true, false, false, true, false};
constexpr KeyModifiers kNum{false, false, false, false, true};
constexpr KeyModifiers kNumShift{true, false, false, false, true};

// A key word holds the scan code in its high byte and the ASCII code in its low byte: 0x1E61 is
// scan code 0x1E with 'a', 0x61. Keys without a character have a low byte of 0, as Alt+a does with
// 0x1E00.
struct KeyCase {
  const char* what;
  SDL_Scancode scancode;
  KeyModifiers modifiers;
  // 0 means the key gives no word at all, unlike Ctrl+2, whose 0x0300 is a real key with the
  // character NUL.
  uint16_t word;
};

// Shift and a lock cancel each other where the lock applies. Caps Lock with Shift gives a small
// 'a' again, and keypad 8 gives its digit, 0x4838, when exactly one of Shift and Num Lock is on,
// otherwise the arrow, 0x4800. Function keys change their scan code with the modifier instead: F1
// is 0x3B alone, 0x54 with Shift, 0x5E with Ctrl and 0x68 with Alt.
const KeyCase kCases[] = {
    {"a", SDL_SCANCODE_A, kNone, 0x1E61},
    {"Shift+a", SDL_SCANCODE_A, kShift, 0x1E41},
    {"Caps Lock a", SDL_SCANCODE_A, kCaps, 0x1E41},
    {"Caps Lock Shift+a", SDL_SCANCODE_A, kCapsShift, 0x1E61},
    {"Ctrl+a", SDL_SCANCODE_A, kCtrl, 0x1E01},
    {"Alt+a", SDL_SCANCODE_A, kAlt, 0x1E00},
    {"Ctrl+Alt+a goes by Alt", SDL_SCANCODE_A, kCtrlAlt, 0x1E00},
    {"z", SDL_SCANCODE_Z, kNone, 0x2C7A},
    {"Ctrl+z", SDL_SCANCODE_Z, kCtrl, 0x2C1A},
    {"1", SDL_SCANCODE_1, kNone, 0x0231},
    {"Shift+1", SDL_SCANCODE_1, kShift, 0x0221},
    {"Caps Lock leaves digits", SDL_SCANCODE_1, kCaps, 0x0231},
    {"Alt+1", SDL_SCANCODE_1, kAlt, 0x7800},
    {"Ctrl+2 is NUL", SDL_SCANCODE_2, kCtrl, 0x0300},
    {"Ctrl+6", SDL_SCANCODE_6, kCtrl, 0x071E},
    {"Shift+0", SDL_SCANCODE_0, kShift, 0x0B29},
    {"Ctrl+1 gives nothing", SDL_SCANCODE_1, kCtrl, 0},
    {"Shift+=", SDL_SCANCODE_EQUALS, kShift, 0x0D2B},
    {"Shift+;", SDL_SCANCODE_SEMICOLON, kShift, 0x273A},
    {"Shift+'", SDL_SCANCODE_APOSTROPHE, kShift, 0x2822},
    {"`", SDL_SCANCODE_GRAVE, kNone, 0x2960},
    {"Shift+\\", SDL_SCANCODE_BACKSLASH, kShift, 0x2B7C},
    {"Shift+/", SDL_SCANCODE_SLASH, kShift, 0x353F},
    {"Escape", SDL_SCANCODE_ESCAPE, kNone, 0x011B},
    {"Enter", SDL_SCANCODE_RETURN, kNone, 0x1C0D},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, kCtrl, 0x1C0A},
    {"Backspace", SDL_SCANCODE_BACKSPACE, kNone, 0x0E08},
    {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, kCtrl, 0x0E7F},
    {"Tab", SDL_SCANCODE_TAB, kNone, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, kShift, 0x0F00},
    {"Space", SDL_SCANCODE_SPACE, kNone, 0x3920},
    {"F1", SDL_SCANCODE_F1, kNone, 0x3B00},
    {"Shift+F1", SDL_SCANCODE_F1, kShift, 0x5400},
    {"Ctrl+F1", SDL_SCANCODE_F1, kCtrl, 0x5E00},
    {"Alt+F1", SDL_SCANCODE_F1, kAlt, 0x6800},
    {"F10", SDL_SCANCODE_F10, kNone, 0x4400},
    {"F11", SDL_SCANCODE_F11, kNone, 0x8500},
    {"Alt+F12", SDL_SCANCODE_F12, kAlt, 0x8C00},
    {"Left", SDL_SCANCODE_LEFT, kNone, 0x4B00},
    {"Shift+Left stays extended", SDL_SCANCODE_LEFT, kShift, 0x4B00},
    {"Num Lock leaves the grey Up", SDL_SCANCODE_UP, kNum, 0x4800},
    {"Ctrl+Right", SDL_SCANCODE_RIGHT, kCtrl, 0x7400},
    {"Home", SDL_SCANCODE_HOME, kNone, 0x4700},
    {"Ctrl+End", SDL_SCANCODE_END, kCtrl, 0x7500},
    {"Page Down", SDL_SCANCODE_PAGEDOWN, kNone, 0x5100},
    {"Delete", SDL_SCANCODE_DELETE, kNone, 0x5300},
    {"Alt+Insert", SDL_SCANCODE_INSERT, kAlt, 0xA200},
    {"keypad 8 without Num Lock", SDL_SCANCODE_KP_8, kNone, 0x4800},
    {"keypad 8 with Num Lock", SDL_SCANCODE_KP_8, kNum, 0x4838},
    {"keypad 8, Shift without Num Lock", SDL_SCANCODE_KP_8, kShift, 0x4838},
    {"keypad 8, Shift with Num Lock", SDL_SCANCODE_KP_8, kNumShift, 0x4800},
    {"keypad 5", SDL_SCANCODE_KP_5, kNone, 0x4C00},
    {"keypad . with Num Lock", SDL_SCANCODE_KP_PERIOD, kNum, 0x532E},
    {"keypad -", SDL_SCANCODE_KP_MINUS, kNone, 0x4A2D},
    {"keypad +", SDL_SCANCODE_KP_PLUS, kNum, 0x4E2B},
    {"keypad *", SDL_SCANCODE_KP_MULTIPLY, kNone, 0x372A},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, kNone, 0x1C0D},
    {"Left Shift alone", SDL_SCANCODE_LSHIFT, kShift, 0},
    {"Right Ctrl alone", SDL_SCANCODE_RCTRL, kCtrl, 0},
    {"Left Alt alone", SDL_SCANCODE_LALT, kAlt, 0},
    {"Caps Lock key", SDL_SCANCODE_CAPSLOCK, kNone, 0},
    {"Num Lock key", SDL_SCANCODE_NUMLOCKCLEAR, kNone, 0},
    {"Scroll Lock key", SDL_SCANCODE_SCROLLLOCK, kNone, 0},
    {"Windows key", SDL_SCANCODE_LGUI, kNone, 0},
    {"Pause", SDL_SCANCODE_PAUSE, kNone, 0},
    {"Print Screen", SDL_SCANCODE_PRINTSCREEN, kNone, 0},
    {"a key no PC keyboard has", SDL_SCANCODE_AC_BACK, kNone, 0},
};

TEST(KeyTable, GivesTheBiosKeyWord) {
  // EXPECT carries on after a mismatch, so one run lists every wrong key. The message repeats both
  // words in hexadecimal, where the scan code and the character can be read apart.
  for (const KeyCase& c : kCases) {
    EXPECT_EQ(BiosKeyWord(c.scancode, c.modifiers), c.word)
        << c.what << ": got " << std::hex << BiosKeyWord(c.scancode, c.modifiers) << ", want " << c.word;
  }
}

// Each letter's scan code is its place on the keyboard, its ASCII code the letter.
TEST(KeyTable, EveryLetterByItsRow) {
  const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // The scan code of the leftmost letter in each row; the others follow one by one to the right,
  // so 's', second in its row, has 0x1E + 1 = 0x1F.
  const uint8_t first_scan[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      char letter = rows[r][i];
      // SDL numbers its letter scancodes alphabetically, not by keyboard place, so the offset
      // comes from the letter and not from i: 'q' is SDL_SCANCODE_A + 16, though it stands first
      // in its row.
      SDL_Scancode sc = SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
      uint16_t scan = uint16_t(first_scan[r] + i);
      // For 'q' this is 0x10 << 8 | 0x71 = 0x1071. The shift binds tighter than the |, so no inner
      // parentheses are needed.
      EXPECT_EQ(BiosKeyWord(sc, kNone), uint16_t(scan << 8 | letter)) << letter;
      // Capitals lie 32 below small letters in ASCII: 'q' 0x71 becomes 'Q' 0x51, giving 0x1051.
      EXPECT_EQ(BiosKeyWord(sc, kShift), uint16_t(scan << 8 | (letter - 32))) << letter;
      // Ctrl turns a letter into its number in the alphabet, from 1 for 'a' to 26 for 'z': Ctrl+q
      // is 17, giving 0x1011.
      EXPECT_EQ(BiosKeyWord(sc, kCtrl), uint16_t(scan << 8 | (letter - 'a' + 1))) << letter;
      EXPECT_EQ(BiosKeyWord(sc, kAlt), uint16_t(scan << 8)) << letter;
    }
  }
}

}  // namespace
