// Slide pictures: one image block read from the show file and decoded into a frame.
#pragma once
#include <cstdint>

// Reads slide's image block into WorkBuffer and decodes it into NextImageBuffer.
void LoadSlideImage(int16_t slide);
// The block of n bytes decoded into destination, a buffer of kImageBufferBytes; a size beyond
// the buffer, or a block that produces more pixels than it holds, is run-time error 201 (the
// buffer is filled to its end first).
void DecodeImageBlock(const uint8_t* source, uint8_t* destination, uint16_t n);
