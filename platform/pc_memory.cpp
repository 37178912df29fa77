// Backing store of the stand-in PC's address space.
#include "platform/pc_memory.h"

#include <cstring>

namespace {
// Page-aligned, so that the video memory's pages can be watched for writes (frame_write_watch.h).
alignas(4096) uint8_t g_memory[kAddressSpaceBytes];
}

uint8_t* FarBytes(FarPointer p) { return g_memory + LinearAddress(p); }
uint8_t* AddressSpace() { return g_memory; }
void MemoryReset() { std::memset(g_memory, 0, sizeof g_memory); }
