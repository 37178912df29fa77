// A bump allocator over conventional memory: nothing is ever freed while the program runs.
#include "platform/heap.h"

#include <cstring>

#include "platform/run_error.h"

namespace {
constexpr uint16_t kHeapSegment = 0x1000;
constexpr uint32_t kMaxBlock = 65520;

uint32_t g_heap_size = kHeapDefaultBytes;
uint32_t g_heap_used = 0;
}  // namespace

[[gnu::noinline]] FarPointer GetMem(uint32_t n) {
  uint32_t rounded = (n + 15) & ~15u;
  if (n > kMaxBlock || rounded > g_heap_size - g_heap_used) RunErrorAt(kErrorHeapOverflow, PICTAVO_CALLER());
  FarPointer p{uint16_t(kHeapSegment + g_heap_used / 16), 0};
  g_heap_used += rounded;
  return p;
}

void HeapReset(uint32_t bytes) {
  g_heap_size = bytes > kHeapDefaultBytes ? kHeapDefaultBytes : bytes;
  g_heap_used = 0;
}

uint32_t HeapFreeBytes() { return g_heap_size - g_heap_used; }

void FillBytes(void* destination, uint32_t n, uint8_t value) { std::memset(destination, value, n); }

void CopyBytes(const void* source, void* destination, uint32_t n) {
  // Forward, byte by byte in effect: a copy onto an overlapping later address repeats the
  // source's first bytes rather than shifting them, the one result a forward copy can give.
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  if (d <= s || d >= s + n)
    std::memmove(d, s, n);
  else
    for (uint32_t i = 0; i < n; ++i) d[i] = s[i];
}
