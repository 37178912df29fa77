// The keys of the PC's 102-key keyboard by their place, US layout, whatever a host calls them,
// and the BIOS key word each gives: the set-1 scan code in the high byte and the ASCII code in
// the low byte, with the Shift, Ctrl and Alt variants as the BIOS keyboard interrupt stores them;
// extended keys carry ASCII 0. A host maps its own key codes to these keys.
#pragma once
#include <cstdint>

enum class PcKey : uint8_t {
  kEscape, kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7,
  kDigit8, kDigit9, kDigit0, kMinus, kEquals, kBackspace, kTab, kQ,
  kW, kE, kR, kT, kY, kU, kI, kO,
  kP, kLeftBracket, kRightBracket, kEnter, kA, kS, kD, kF,
  kG, kH, kJ, kK, kL, kSemicolon, kApostrophe, kGrave,
  kBackslash, kZ, kX, kC, kV, kB, kN, kM,
  kComma, kPeriod, kSlash, kSpace, kKey102, kF1, kF2, kF3,
  kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11,
  kF12, kKeypad7, kKeypad8, kKeypad9, kKeypadMinus, kKeypad4, kKeypad5, kKeypad6,
  kKeypadPlus, kKeypad1, kKeypad2, kKeypad3, kKeypad0, kKeypadPeriod, kKeypadMultiply, kKeypadDivide,
  kKeypadEnter, kHome, kUp, kPageUp, kLeft, kRight, kEnd, kDown,
  kPageDown, kInsert, kDelete,
};

struct KeyModifiers {
  bool shift;
  bool ctrl;
  bool alt;
  bool caps_lock;
  bool num_lock;
};

// The key word of the key pressed with the modifiers held. The BIOS looks at Alt first, then
// Ctrl, then Shift; Caps Lock turns Shift round for letters, Num Lock for the keypad's digits.
uint16_t PcKeyWord(PcKey key, KeyModifiers modifiers);
