// The key buffer as the BIOS keeps it: a ring of word slots addressed by offsets into the data area.
#include "platform/bios_key_buffer.h"

#include "platform/bios_data.h"

namespace {
uint16_t NextSlot(uint16_t slot) {
  slot = uint16_t(slot + 2);
  // The last slot is 3Ch: stepping on gives 3Eh, the end, which wraps to 1Eh.
  return slot >= kBdaKeyBufferEnd ? kBdaKeyBufferStart : slot;
}
}  // namespace

bool KeyBufferPush(uint16_t key_word) {
  uint16_t tail = BiosDataWord(kBdaKeyBufferTail);
  uint16_t next = NextSlot(tail);
  // A full ring is refused with one slot free, because head equal to tail means empty; 16 slots
  // thus hold 15 keys.
  if (next == BiosDataWord(kBdaKeyBufferHead)) return false;
  SetBiosDataWord(tail, key_word);
  SetBiosDataWord(kBdaKeyBufferTail, next);
  return true;
}

bool KeyBufferWaiting() { return BiosDataWord(kBdaKeyBufferHead) != BiosDataWord(kBdaKeyBufferTail); }

bool KeyBufferPeek(uint16_t* key_word) {
  // With no key waiting, *key_word is left untouched.
  if (!KeyBufferWaiting()) return false;
  *key_word = BiosDataWord(BiosDataWord(kBdaKeyBufferHead));
  return true;
}

bool KeyBufferPop(uint16_t* key_word) {
  if (!KeyBufferPeek(key_word)) return false;
  SetBiosDataWord(kBdaKeyBufferHead, NextSlot(BiosDataWord(kBdaKeyBufferHead)));
  return true;
}

// The head catches up with the tail; the old key words stay in their slots until overwritten.
void KeyBufferClear() { SetBiosDataWord(kBdaKeyBufferHead, BiosDataWord(kBdaKeyBufferTail)); }

void KeyBufferReset() {
  SetBiosDataWord(kBdaKeyBufferHead, kBdaKeyBufferStart);
  SetBiosDataWord(kBdaKeyBufferTail, kBdaKeyBufferStart);
}
