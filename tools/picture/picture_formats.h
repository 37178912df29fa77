// The decoders behind DecodePicture, one per library, and the test that picks one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/picture/decoded_picture.h"

namespace picture {

enum class FileFormat { Unknown, Png, Jpeg, Gif, Bmp, WebP };

// From the file's first bytes, never from its name.
FileFormat SniffFormat(const std::vector<uint8_t>& bytes);
const char* FormatName(FileFormat format);

DecodeStatus DecodePng(const std::vector<uint8_t>& png, DecodedPicture* picture, std::string* error);
// JPEG, GIF (its first frame), BMP and WebP through FFmpeg; a JPEG is turned as its EXIF
// orientation says.
DecodeStatus DecodeWithFfmpeg(const std::vector<uint8_t>& bytes, FileFormat format, DecodedPicture* picture,
                              std::string* error);

}  // namespace picture
