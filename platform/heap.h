// The run-time's heap: a fixed region of conventional memory from which blocks are obtained
// once and kept until the end. A block that does not fit is run-time error 203.
#pragma once
#include <cstdint>

#include "platform/pc_memory.h"

constexpr uint32_t kHeapDefaultBytes = 0x90000;  // 1000:0000 up to the VGA frame at A000:0000

// Obtains a block of n bytes (at most 65520, one segment), paragraph-aligned, offset 0.
FarPointer GetMem(uint32_t n);
// Empties the heap and sets its size (tests make it small).
void HeapReset(uint32_t bytes);
uint32_t HeapFreeBytes();

// The run-time's block fill and forward copy.
void FillBytes(void* destination, uint32_t n, uint8_t value);
void CopyBytes(const void* source, void* destination, uint32_t n);
