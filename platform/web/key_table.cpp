// Browser key codes to the PC's keys; the key words themselves are in platform/pc_keys.cpp.
#include "platform/web/key_table.h"

#include <cstring>

namespace {

// Turns a browser key code into a BIOS key word in two steps. A search of a constant table finds
// the PC key paired with the code, then PcKeyWord combines that key with the modifiers held. The
// table itself takes no account of modifiers, and nothing is kept between calls, so each lookup
// stands alone.
struct KeyPlace {
  // Matched exactly, case included. The longest here has 14 characters, which with its ending zero
  // fits the 32-byte buffer TakeKeys passes in.
  const char* code;
  PcKey key;
};

// Each code appears once, so the order of rows does not affect the result. Digit1 and Numpad1 have
// separate rows, which keeps the keypad apart from the main keys. Shift, Ctrl, Alt and Pause have
// none; TakeKeys handles Ctrl with Pause before it looks here.
constexpr KeyPlace kPlaces[] = {
    {"Escape", PcKey::kEscape},
    {"Digit1", PcKey::kDigit1},
    {"Digit2", PcKey::kDigit2},
    {"Digit3", PcKey::kDigit3},
    {"Digit4", PcKey::kDigit4},
    {"Digit5", PcKey::kDigit5},
    {"Digit6", PcKey::kDigit6},
    {"Digit7", PcKey::kDigit7},
    {"Digit8", PcKey::kDigit8},
    {"Digit9", PcKey::kDigit9},
    {"Digit0", PcKey::kDigit0},
    {"Minus", PcKey::kMinus},
    {"Equal", PcKey::kEquals},
    {"Backspace", PcKey::kBackspace},
    {"Tab", PcKey::kTab},
    {"KeyQ", PcKey::kQ},
    {"KeyW", PcKey::kW},
    {"KeyE", PcKey::kE},
    {"KeyR", PcKey::kR},
    {"KeyT", PcKey::kT},
    {"KeyY", PcKey::kY},
    {"KeyU", PcKey::kU},
    {"KeyI", PcKey::kI},
    {"KeyO", PcKey::kO},
    {"KeyP", PcKey::kP},
    {"BracketLeft", PcKey::kLeftBracket},
    {"BracketRight", PcKey::kRightBracket},
    {"Enter", PcKey::kEnter},
    {"KeyA", PcKey::kA},
    {"KeyS", PcKey::kS},
    {"KeyD", PcKey::kD},
    {"KeyF", PcKey::kF},
    {"KeyG", PcKey::kG},
    {"KeyH", PcKey::kH},
    {"KeyJ", PcKey::kJ},
    {"KeyK", PcKey::kK},
    {"KeyL", PcKey::kL},
    {"Semicolon", PcKey::kSemicolon},
    {"Quote", PcKey::kApostrophe},
    {"Backquote", PcKey::kGrave},
    {"Backslash", PcKey::kBackslash},
    {"KeyZ", PcKey::kZ},
    {"KeyX", PcKey::kX},
    {"KeyC", PcKey::kC},
    {"KeyV", PcKey::kV},
    {"KeyB", PcKey::kB},
    {"KeyN", PcKey::kN},
    {"KeyM", PcKey::kM},
    {"Comma", PcKey::kComma},
    {"Period", PcKey::kPeriod},
    {"Slash", PcKey::kSlash},
    {"Space", PcKey::kSpace},
    {"IntlBackslash", PcKey::kKey102},
    {"F1", PcKey::kF1},
    {"F2", PcKey::kF2},
    {"F3", PcKey::kF3},
    {"F4", PcKey::kF4},
    {"F5", PcKey::kF5},
    {"F6", PcKey::kF6},
    {"F7", PcKey::kF7},
    {"F8", PcKey::kF8},
    {"F9", PcKey::kF9},
    {"F10", PcKey::kF10},
    {"F11", PcKey::kF11},
    {"F12", PcKey::kF12},
    {"Numpad7", PcKey::kKeypad7},
    {"Numpad8", PcKey::kKeypad8},
    {"Numpad9", PcKey::kKeypad9},
    {"NumpadSubtract", PcKey::kKeypadMinus},
    {"Numpad4", PcKey::kKeypad4},
    {"Numpad5", PcKey::kKeypad5},
    {"Numpad6", PcKey::kKeypad6},
    {"NumpadAdd", PcKey::kKeypadPlus},
    {"Numpad1", PcKey::kKeypad1},
    {"Numpad2", PcKey::kKeypad2},
    {"Numpad3", PcKey::kKeypad3},
    {"Numpad0", PcKey::kKeypad0},
    {"NumpadDecimal", PcKey::kKeypadPeriod},
    {"NumpadMultiply", PcKey::kKeypadMultiply},
    {"NumpadDivide", PcKey::kKeypadDivide},
    {"NumpadEnter", PcKey::kKeypadEnter},
    {"Home", PcKey::kHome},
    {"ArrowUp", PcKey::kUp},
    {"PageUp", PcKey::kPageUp},
    {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight},
    {"End", PcKey::kEnd},
    {"ArrowDown", PcKey::kDown},
    {"PageDown", PcKey::kPageDown},
    {"Insert", PcKey::kInsert},
    {"Delete", PcKey::kDelete},
};

}  // namespace

// The code must be a zero-terminated string, not null, since strcmp reads it.
uint16_t BiosKeyWordForCode(const char* code, BrowserKeyModifiers modifiers) {
  // Whole strings are compared, so "F1" passes over the row for "F10" and the reverse.
  for (const KeyPlace& place : kPlaces)
    if (std::strcmp(place.code, code) == 0) return PcKeyWord(place.key, modifiers);
  // No row matched: TakeKeys pushes nothing for a zero word and goes on to the next queued key.
  return 0;
}
