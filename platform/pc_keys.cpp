// The one table of BIOS key words. Each row gives the words for the plain key and with Shift,
// Ctrl and Alt, so that the window and the browser store the same words for the same key.
#include "platform/pc_keys.h"

#include "platform/bios_key_buffer.h"

namespace {

// Turns a key and the modifiers held with it into one 16-bit key word by looking it up in a
// constant table. Each row carries four ready-made words and a kind, and the kind says which lock
// key, if either, can swap the first two. The lookup finds the row, lets Alt and then Ctrl settle
// the answer, and only after that weighs Shift against the locks. Nothing is remembered between
// calls, so the caller passes the full modifier state each time.
enum KeyKind : uint8_t {
  kPlain,   // the Shift column is used with Shift held
  kLetter,  // Caps Lock turns Shift round
  kKeypad,  // Num Lock turns Shift round: digits, or the cursor function
};

// The kind matters only when the choice is between normal and shift; the ctrl and alt words are
// returned as they stand, whatever the locks say. The initialisers are positional, so the four
// words must stay in this order.
struct KeyRow {
  PcKey key;
  KeyKind kind;
  uint16_t normal, shift, ctrl, alt;
};

// Builds a letter's row from its scan code and its lower-case ASCII code. For Q, 0x10 and 'q'
// (0x71) give 0x1071 plain, 0x1051 with Shift (less 32), 0x1011 with Ctrl (less 96) and 0x1000
// with Alt. The character must be lower case: an upper-case one would make the Ctrl subtraction
// negative and spoil the scan code byte.
#define LETTER(key, scan, ch)                                                                                         \
  {                                                                                                                   \
    key, kLetter, uint16_t((scan) << 8 | (ch)), uint16_t((scan) << 8 | ((ch)-32)), uint16_t((scan) << 8 | ((ch)-96)), \
        uint16_t((scan) << 8)                                                                                         \
  }

// A word of 0x0000 means that the combination gives no key word, as with Ctrl and 1. Different
// keys may share words: Home and keypad 7 both give 0x4700 plain, and differ under Alt. The lookup
// compares the key field, so the order of rows carries no meaning, but a second row for the same
// key would never be reached.
constexpr KeyRow kRows[] = {
    {PcKey::kEscape, kPlain, kKeyWordEscape, kKeyWordEscape, kKeyWordEscape, 0x0100},
    {PcKey::kDigit1, kPlain, 0x0231, 0x0221, 0x0000, 0x7800},
    {PcKey::kDigit2, kPlain, 0x0332, 0x0340, 0x0300, 0x7900},
    {PcKey::kDigit3, kPlain, 0x0433, 0x0423, 0x0000, 0x7A00},
    {PcKey::kDigit4, kPlain, 0x0534, 0x0524, 0x0000, 0x7B00},
    {PcKey::kDigit5, kPlain, 0x0635, 0x0625, 0x0000, 0x7C00},
    {PcKey::kDigit6, kPlain, 0x0736, 0x075E, 0x071E, 0x7D00},
    {PcKey::kDigit7, kPlain, 0x0837, 0x0826, 0x0000, 0x7E00},
    {PcKey::kDigit8, kPlain, 0x0938, 0x092A, 0x0000, 0x7F00},
    {PcKey::kDigit9, kPlain, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {PcKey::kDigit0, kPlain, 0x0B30, 0x0B29, 0x0000, 0x8100},
    {PcKey::kMinus, kPlain, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {PcKey::kEquals, kPlain, 0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {PcKey::kBackspace, kPlain, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {PcKey::kTab, kPlain, 0x0F09, 0x0F00, 0x9400, 0xA500},
    LETTER(PcKey::kQ, 0x10, 'q'),
    LETTER(PcKey::kW, 0x11, 'w'),
    LETTER(PcKey::kE, 0x12, 'e'),
    LETTER(PcKey::kR, 0x13, 'r'),
    LETTER(PcKey::kT, 0x14, 't'),
    LETTER(PcKey::kY, 0x15, 'y'),
    LETTER(PcKey::kU, 0x16, 'u'),
    LETTER(PcKey::kI, 0x17, 'i'),
    LETTER(PcKey::kO, 0x18, 'o'),
    LETTER(PcKey::kP, 0x19, 'p'),
    {PcKey::kLeftBracket, kPlain, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {PcKey::kRightBracket, kPlain, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {PcKey::kEnter, kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    LETTER(PcKey::kA, 0x1E, 'a'),
    LETTER(PcKey::kS, 0x1F, 's'),
    LETTER(PcKey::kD, 0x20, 'd'),
    LETTER(PcKey::kF, 0x21, 'f'),
    LETTER(PcKey::kG, 0x22, 'g'),
    LETTER(PcKey::kH, 0x23, 'h'),
    LETTER(PcKey::kJ, 0x24, 'j'),
    LETTER(PcKey::kK, 0x25, 'k'),
    LETTER(PcKey::kL, 0x26, 'l'),
    {PcKey::kSemicolon, kPlain, 0x273B, 0x273A, 0x0000, 0x2700},
    {PcKey::kApostrophe, kPlain, 0x2827, 0x2822, 0x0000, 0x2800},
    {PcKey::kGrave, kPlain, 0x2960, 0x297E, 0x0000, 0x2900},
    {PcKey::kBackslash, kPlain, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    LETTER(PcKey::kZ, 0x2C, 'z'),
    LETTER(PcKey::kX, 0x2D, 'x'),
    LETTER(PcKey::kC, 0x2E, 'c'),
    LETTER(PcKey::kV, 0x2F, 'v'),
    LETTER(PcKey::kB, 0x30, 'b'),
    LETTER(PcKey::kN, 0x31, 'n'),
    LETTER(PcKey::kM, 0x32, 'm'),
    {PcKey::kComma, kPlain, 0x332C, 0x333C, 0x0000, 0x3300},
    {PcKey::kPeriod, kPlain, 0x342E, 0x343E, 0x0000, 0x3400},
    {PcKey::kSlash, kPlain, 0x352F, 0x353F, 0x0000, 0x3500},
    {PcKey::kSpace, kPlain, 0x3920, 0x3920, 0x3920, 0x3920},
    // The 102nd key, between left Shift and Z on keyboards that have it.
    {PcKey::kKey102, kPlain, 0x565C, 0x567C, 0x0000, 0x0000},
    {PcKey::kF1, kPlain, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {PcKey::kF2, kPlain, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {PcKey::kF3, kPlain, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {PcKey::kF4, kPlain, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {PcKey::kF5, kPlain, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {PcKey::kF6, kPlain, 0x4000, 0x5900, 0x6300, 0x6D00},
    {PcKey::kF7, kPlain, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {PcKey::kF8, kPlain, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {PcKey::kF9, kPlain, 0x4300, 0x5C00, 0x6600, 0x7000},
    {PcKey::kF10, kPlain, 0x4400, 0x5D00, 0x6700, 0x7100},
    {PcKey::kF11, kPlain, 0x8500, 0x8700, 0x8900, 0x8B00},
    {PcKey::kF12, kPlain, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // Keypad: the Shift column holds the digits that Num Lock gives.
    {PcKey::kKeypad7, kKeypad, 0x4700, 0x4737, 0x7700, 0x0000},
    {PcKey::kKeypad8, kKeypad, 0x4800, 0x4838, 0x8D00, 0x0000},
    {PcKey::kKeypad9, kKeypad, 0x4900, 0x4939, 0x8400, 0x0000},
    {PcKey::kKeypadMinus, kPlain, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {PcKey::kKeypad4, kKeypad, 0x4B00, 0x4B34, 0x7300, 0x0000},
    {PcKey::kKeypad5, kKeypad, 0x4C00, 0x4C35, 0x8F00, 0x0000},
    {PcKey::kKeypad6, kKeypad, 0x4D00, 0x4D36, 0x7400, 0x0000},
    {PcKey::kKeypadPlus, kPlain, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {PcKey::kKeypad1, kKeypad, 0x4F00, 0x4F31, 0x7500, 0x0000},
    {PcKey::kKeypad2, kKeypad, 0x5000, 0x5032, 0x9100, 0x0000},
    {PcKey::kKeypad3, kKeypad, 0x5100, 0x5133, 0x7600, 0x0000},
    {PcKey::kKeypad0, kKeypad, 0x5200, 0x5230, 0x9200, 0x0000},
    {PcKey::kKeypadPeriod, kKeypad, 0x5300, 0x532E, 0x9300, 0x0000},
    {PcKey::kKeypadMultiply, kPlain, 0x372A, 0x372A, 0x9600, 0x3700},
    {PcKey::kKeypadDivide, kPlain, 0x352F, 0x352F, 0x9500, 0xA400},
    {PcKey::kKeypadEnter, kPlain, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    // The grey cursor block: extended keys whatever Shift and Num Lock say.
    {PcKey::kHome, kPlain, 0x4700, 0x4700, 0x7700, 0x9700},
    {PcKey::kUp, kPlain, 0x4800, 0x4800, 0x8D00, 0x9800},
    {PcKey::kPageUp, kPlain, 0x4900, 0x4900, 0x8400, 0x9900},
    {PcKey::kLeft, kPlain, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {PcKey::kRight, kPlain, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {PcKey::kEnd, kPlain, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {PcKey::kDown, kPlain, 0x5000, 0x5000, 0x9100, 0xA000},
    {PcKey::kPageDown, kPlain, 0x5100, 0x5100, 0x7600, 0xA100},
    {PcKey::kInsert, kPlain, 0x5200, 0x5200, 0x9200, 0xA200},
    {PcKey::kDelete, kPlain, 0x5300, 0x5300, 0x9300, 0xA300},
};

#undef LETTER

}  // namespace

uint16_t PcKeyWord(PcKey key, KeyModifiers modifiers) {
  for (const KeyRow& row : kRows) {
    if (row.key != key) continue;
    // Alt wins even when its word is 0, so Alt with keypad 7 gives 0 rather than falling back to
    // another column. With Ctrl and Alt both held, Q gives 0x1000.
    if (modifiers.alt) return row.alt;
    if (modifiers.ctrl) return row.ctrl;
    bool shifted = modifiers.shift;
    // Shift and Caps Lock together cancel out: Q gives 0x1051 with either one and 0x1071 with
    // both. The digit row is kPlain, so Caps Lock leaves 1 at 0x0231.
    if (row.kind == kLetter && modifiers.caps_lock) shifted = !shifted;
    // Keypad 7 gives 0x4737 with Num Lock on, and 0x4700 again when Shift is held as well. The
    // keypad's operators and Enter are kPlain and ignore the lock.
    if (row.kind == kKeypad && modifiers.num_lock) shifted = !shifted;
    return shifted ? row.shift : row.normal;
  }
  // A key without a row gets the same 0 as an empty combination, so a caller cannot tell the two
  // apart.
  return 0;
}
