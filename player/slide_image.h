// Slide pictures: one image block read from the show file and decoded into a frame.
#pragma once
#include <cstdint>

// Reads slide's image block into WorkBuffer and decodes it into NextImageBuffer.
void LoadSlideImage(int16_t slide);
// Stored form (00 01, then pixels) or run-length pairs (count, colour) into destination.
void DecodeImageBlock(const uint8_t* source, uint8_t* destination, uint16_t n);
