// Backing store of the stand-in PC's address space.
#include "platform/pc_memory.h"

namespace {
uint8_t g_memory[kAddressSpaceBytes];
}

uint8_t* FarBytes(FarPointer p) { return g_memory + LinearAddress(p); }
uint8_t* AddressSpace() { return g_memory; }
