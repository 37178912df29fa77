// The size a picture file gives in its header, read from its first bytes before anything is
// decoded, so that a small file claiming a huge picture is refused before a decoder allocates
// room for it, and the memory its decoding will take is known in advance.
#include <algorithm>
#include <cstring>

#include "authoring/picture/picture.h"
#include "authoring/picture/picture_formats.h"

namespace picture {

namespace {

uint32_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at + 1]) << 8 | b[at]; }
uint32_t Le24(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at + 2]) << 16 | Le16(b, at); }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at + 3]) << 24 | Le24(b, at); }

enum class Found { Yes, NotYet, Bad };

Found PngSize(const std::vector<uint8_t>& b, HeaderSize* size) {
  if (b.size() < 33) return Found::NotYet;
  if (std::memcmp(b.data() + 12, "IHDR", 4) != 0) return Found::Bad;
  size->width = Be32(b, 16);
  size->height = Be32(b, 20);
  size->deep = b[24] == 16;
  return Found::Yes;
}

// The first frame header (SOFn) behind the markers and segments before it.
Found JpegSize(const std::vector<uint8_t>& b, HeaderSize* size) {
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) {  // stray bytes between segments, which decoders pass over too
      ++at;
      continue;
    }
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return Found::Bad;  // the end, or image data, before any frame header
    const size_t length = Be16(b, at + 2);
    if (length < 2) return Found::Bad;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return Found::NotYet;
      size->height = Be16(b, at + 5);
      size->width = Be16(b, at + 7);
      return Found::Yes;
    }
    at += 2 + length;
  }
  return Found::NotYet;
}

// The logical screen: FFmpeg gives every frame of a GIF the screen's size.
Found GifSize(const std::vector<uint8_t>& b, HeaderSize* size) {
  if (b.size() < 10) return Found::NotYet;
  size->width = Le16(b, 6);
  size->height = Le16(b, 8);
  return Found::Yes;
}

Found BmpSize(const std::vector<uint8_t>& b, HeaderSize* size) {
  if (b.size() < 26) return Found::NotYet;
  const uint32_t header = Le32(b, 14);
  if (header == 12) {  // the OS/2 header of 16-bit sizes
    size->width = Le16(b, 18);
    size->height = Le16(b, 20);
    return Found::Yes;
  }
  if (header < 40 || b.size() < 26) return Found::Bad;
  const int32_t width = int32_t(Le32(b, 18)), height = int32_t(Le32(b, 22));  // a negative height: rows top first
  if (width < 0 || height == INT32_MIN) return Found::Bad;
  size->width = uint32_t(width);
  size->height = uint32_t(height < 0 ? -height : height);
  return Found::Yes;
}

// The first chunk: a lossy frame (VP8), a lossless one (VP8L) or the extended header's canvas.
Found WebPSize(const std::vector<uint8_t>& b, HeaderSize* size) {
  if (b.size() < 30) return Found::NotYet;
  if (std::memcmp(b.data() + 12, "VP8 ", 4) == 0) {
    if (b[23] != 0x9D || b[24] != 0x01 || b[25] != 0x2A) return Found::Bad;
    size->width = Le16(b, 26) & 0x3FFF;
    size->height = Le16(b, 28) & 0x3FFF;
    return Found::Yes;
  }
  if (std::memcmp(b.data() + 12, "VP8L", 4) == 0) {
    if (b[20] != 0x2F) return Found::Bad;
    const uint32_t bits = Le32(b, 21);
    size->width = (bits & 0x3FFF) + 1;
    size->height = ((bits >> 14) & 0x3FFF) + 1;
    return Found::Yes;
  }
  if (std::memcmp(b.data() + 12, "VP8X", 4) == 0) {
    size->width = Le24(b, 24) + 1;
    size->height = Le24(b, 27) + 1;
    return Found::Yes;
  }
  return Found::Bad;
}

}  // namespace

std::string TooLargeText(uint32_t width, uint32_t height) {
  return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
         std::to_string(kLargestPicturePixels) + " pictavo takes";
}

DecodeStatus ReadHeaderSize(const std::vector<uint8_t>& head, bool whole, FileFormat format, HeaderSize* size,
                            std::string* error) {
  *size = HeaderSize{};
  Found found = Found::Bad;
  switch (format) {
    case FileFormat::Png: found = PngSize(head, size); break;
    case FileFormat::Jpeg: found = JpegSize(head, size); break;
    case FileFormat::Gif: found = GifSize(head, size); break;
    case FileFormat::Bmp: found = BmpSize(head, size); break;
    case FileFormat::WebP: found = WebPSize(head, size); break;
    case FileFormat::Unknown: break;
  }
  if (found == Found::NotYet && !whole) {
    size->known = false;
    return DecodeStatus::Ok;
  }
  if (found != Found::Yes) {
    *error = std::string("a damaged ") + FormatName(format) + " file: " +
             (found == Found::NotYet ? "it ends before the picture's size" : "no picture size in its header");
    return DecodeStatus::Damaged;
  }
  size->known = true;
  if (size->width == 0 || size->height == 0) {
    *error = std::string("a damaged ") + FormatName(format) + " file: no picture in it";
    return DecodeStatus::Damaged;
  }
  if (size->width > kLongestPictureSide || size->height > kLongestPictureSide ||
      uint64_t(size->width) * size->height > kLargestPicturePixels) {
    *error = TooLargeText(size->width, size->height);
    return DecodeStatus::TooLarge;
  }
  return DecodeStatus::Ok;
}

int JpegReduction(uint32_t width, uint32_t height) {
  const uint32_t longer = std::max(width, height), shorter = std::min(width, height);
  int reduction = 0;
  while (reduction < 3 && (longer >> (reduction + 1)) >= 2 * uint32_t(kFrameWidth) &&
         (shorter >> (reduction + 1)) >= 2 * 240u)
    ++reduction;
  return reduction;
}

uint64_t DecodeWorkingBytes(FileFormat format, const HeaderSize& size) {
  if (!size.known) return kLargestDecodeBytes;
  const uint64_t pixels = uint64_t(size.width) * size.height;
  const uint64_t levels = pixels > kLargestWidePicture ? 4 : 8;  // bytes of RGBA a pixel
  switch (format) {
    // The levels, and one plane of 16 bits in linear light while they are fitted.
    case FileFormat::Png: return pixels * ((size.deep ? levels : 4) + 2);
    case FileFormat::Jpeg: {
      // The decoder's frame (up to 3 bytes a pixel), its RGBA and a turned copy of that.
      const int r = JpegReduction(size.width, size.height);
      const uint64_t reduced = uint64_t(size.width >> r) * (size.height >> r);
      return reduced * (3 + 2 * (reduced > kLargestWidePicture ? 4 : 8));
    }
    case FileFormat::Gif:
    case FileFormat::Bmp: return pixels * 8;              // the decoder's frame and 8-bit RGBA, then RGBA and a plane
    case FileFormat::WebP: return pixels * (4 + levels);  // the frame with the decoder's own planes, and RGBA
    case FileFormat::Unknown: break;
  }
  return 0;
}

DecodeStatus CheckPictureHead(const std::vector<uint8_t>& head, uint64_t file_size, uint64_t* working_bytes,
                              std::string* error) {
  *working_bytes = file_size;
  if (file_size > kLargestPictureFile) {
    *error = "the file is larger than " + std::to_string(kLargestPictureFile >> 20) + " MB";
    return DecodeStatus::TooLarge;
  }
  const FileFormat format = SniffFormat(head);
  if (format == FileFormat::Unknown) {
    *error = "not a picture pictavo can read (PNG, JPEG, GIF, BMP or WebP)";
    return DecodeStatus::UnknownFormat;
  }
  HeaderSize size;
  DecodeStatus status = ReadHeaderSize(head, head.size() >= file_size, format, &size, error);
  if (status == DecodeStatus::Ok) *working_bytes += DecodeWorkingBytes(format, size);
  return status;
}

}  // namespace picture
