// Image blocks as a show file holds them: the stored form (00 01, then the pixels) or pairs of
// run length and colour. The player's decoding as pure functions that report where a block
// does not fit, shared by the player, which stops there, and the companion, which tells.
#pragma once
#include <cstddef>
#include <cstdint>

enum class BlockForm { Stored, RunLength };

// A block of fewer than two bytes, or one that does not begin 00 01, is run-length.
BlockForm ImageBlockForm(const uint8_t* block, size_t n);
// The pixels the block produces, counted without writing them.
uint64_t ImageBlockPixels(const uint8_t* block, size_t n);

// Decodes the block into destination, which holds capacity bytes. A run that would go past
// the end fills the destination up to its end and ends the decoding: false. A block under two
// bytes writes nothing.
bool DecodeImageBlockInto(const uint8_t* block, size_t n, uint8_t* destination, size_t capacity);
