// The decoders behind DecodePicture, one per library, and the test that picks one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/picture/decoded_picture.h"

namespace picture {

enum class FileFormat { Unknown, Png, Jpeg, Gif, Bmp, WebP };

// Above this many pixels a picture is held in 8 bits a channel whatever its depth: the filter
// averages some 250 of its pixels into each of the screen's, in steps far finer than the DAC's
// 6-bit levels, and 16 bits would double the memory of the largest pictures.
constexpr uint64_t kLargestWidePicture = uint64_t(1) << 24;

// From the file's first bytes, never from its name.
FileFormat SniffFormat(const std::vector<uint8_t>& bytes);
const char* FormatName(FileFormat format);

// A picture's size as its header gives it; known is false when the header lies beyond the
// bytes at hand. deep: 16 bits a channel.
struct HeaderSize {
  bool known = false;
  uint32_t width = 0, height = 0;
  bool deep = false;
};
// Reads the size from the file's first bytes (whole: they are the whole file) and refuses a
// picture beyond the limits or without a size.
DecodeStatus ReadHeaderSize(const std::vector<uint8_t>& head, bool whole, FileFormat format, HeaderSize* size,
                            std::string* error);
// The memory that decoding a picture of that size takes, beyond the file's bytes.
uint64_t DecodeWorkingBytes(FileFormat format, const HeaderSize& size);
// How many halvings FFmpeg's JPEG decoder is asked for: the smallest size that still leaves
// twice the screen's resolution to filter down.
int JpegReduction(uint32_t width, uint32_t height);
std::string TooLargeText(uint32_t width, uint32_t height);

DecodeStatus DecodePng(const std::vector<uint8_t>& png, DecodedPicture* picture, std::string* error);
// JPEG, GIF (its first frame), BMP and WebP through FFmpeg; a JPEG is turned as its EXIF
// orientation says.
// header: the size its header gives, which sets the JPEG's reduction.
// bytes are let go of once the decoder has its own copy.
DecodeStatus DecodeWithFfmpeg(std::vector<uint8_t>* bytes, FileFormat format, const HeaderSize& header,
                              DecodedPicture* picture, std::string* error);

}  // namespace picture
