// Both forms in one pass over the block; a stored block copies its bytes behind the two marks.
#include "player/image_block.h"

#include <cstring>

BlockForm ImageBlockForm(const uint8_t* block, size_t n) {
  return n >= 2 && block[0] == 0x00 && block[1] == 0x01 ? BlockForm::Stored : BlockForm::RunLength;
}

uint64_t ImageBlockPixels(const uint8_t* block, size_t n) {
  // The stored form needs at least two bytes, so n - 2 cannot wrap below zero.
  if (ImageBlockForm(block, n) == BlockForm::Stored) return n - 2;
  uint64_t pixels = 0;
  // An odd last byte has no partner, so n / 2 drops it here and in the decoding alike: 5 bytes
  // make two pairs.
  for (size_t j = 0; j < n / 2; ++j) pixels += block[2 * j];
  return pixels;
}

bool DecodeImageBlockInto(const uint8_t* block, size_t n, uint8_t* destination, size_t capacity) {
  if (n < 2) return true;
  if (ImageBlockForm(block, n) == BlockForm::Stored) {
    size_t pixels = n - 2 < capacity ? n - 2 : capacity;
    std::memcpy(destination, block + 2, pixels);
    return n - 2 <= capacity;
  }
  size_t p = 0;
  for (size_t j = 0; j < n / 2; ++j) {
    size_t count = block[2 * j];
    uint8_t colour = block[2 * j + 1];
    // Earlier runs all fitted, so p is at most capacity and capacity - p cannot wrap; a run that
    // ends exactly at capacity still fits.
    if (p + count > capacity) {
      std::memset(destination + p, colour, capacity - p);
      return false;
    }
    std::memset(destination + p, colour, count);
    p += count;
  }
  return true;
}
