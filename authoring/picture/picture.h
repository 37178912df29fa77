// Pictures of any format and size made into slides: decoding (libspng, libjpeg-turbo, FFmpeg's
// image decoders), fitting onto the 4:3 screen of tall pixels in linear light (libswscale), and
// palettes of up to 255 colours plus black at colour 0 (libimagequant), shared by several
// pictures where the player shows them in one palette.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga.h"
#include "authoring/picture/decoded_picture.h"

namespace picture {

// A picture file larger than this, or with more pixels, is refused before it is decoded.
constexpr uint64_t kLargestPictureFile = uint64_t(256) << 20;
constexpr uint64_t kLargestPicturePixels = uint64_t(1) << 26;  // 64 Mpixels, 8192 x 8192
constexpr uint32_t kLongestPictureSide = 30000;
// What a picture whose header lies beyond its first bytes is counted as needing: more than the
// make's memory budget, so that it is decoded alone.
constexpr uint64_t kLargestDecodeBytes = kLargestPicturePixels * 8;
// The first bytes of a file that hold its header, read before the whole file is.
constexpr size_t kPictureHeadBytes = size_t(1) << 20;

// Whether a file's first bytes (32 are enough) are those of a format pictavo reads.
bool IsPictureFile(const std::vector<uint8_t>& head);
// From the file's first bytes (all of them when the file is shorter than kPictureHeadBytes)
// and its size: refuses a file that is no picture, too large a file, or a header that gives a
// picture beyond the limits, before anything is decoded; else working_bytes receives the
// memory the file and its decoding will take.
DecodeStatus CheckPictureHead(const std::vector<uint8_t>& head, uint64_t file_size, uint64_t* working_bytes,
                              std::string* error);

// Decodes the whole file; a file whose data or checksums are damaged anywhere, or that ends
// early, is refused. error says why, without the file's name. The bytes are taken so that
// FFmpeg's decoders can let go of them once they hold a copy of their own.
DecodeStatus DecodePicture(std::vector<uint8_t> bytes, DecodedPicture* picture, std::string* error);
// The colour numbers and palette of an indexed PNG, every chunk checked up to its end.
DecodeStatus DecodeIndexedPng(const std::vector<uint8_t>& png, DecodedPicture* picture, std::string* error);

enum class Fit { Contain, Cover, Stretch };
// Which part of a picture that overflows the screen with Fit::Cover stays in sight.
enum class Gravity { Centre, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

// A picture on the screen: 320 x 200 RGBA, 8-bit sRGB, transparency and bars black.
struct ScreenPicture {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(size_t(kFrameBytes) * 4, 0);
};

// Where the picture lands on the screen (the rest is bars), in screen pixels.
struct Placement {
  int x = 0, y = 0, width = kFrameWidth, height = kFrameHeight;
  // The part of the picture that is shown, in its own pixels.
  uint32_t crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;
};
Placement PlacePicture(uint32_t width, uint32_t height, Fit fit, Gravity gravity);

// Scales with a Lanczos filter in linear light, after composing transparency over black.
bool FitToScreen(const DecodedPicture& picture, Fit fit, Gravity gravity, ScreenPicture* screen, std::string* error);

// A slide's frame: a colour number per pixel and a palette of 8-bit levels.
struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(kFrameBytes, 0);
  std::array<uint8_t, kDacBytes> palette{};
};

// One palette for all the pictures, colour 0 black and at most 255 others, chosen for the
// DAC's 6-bit levels (the frames' palettes hold 8-bit levels); frames receives one frame per
// picture, dithered where dither says so.
bool QuantiseTogether(const std::vector<const ScreenPicture*>& pictures, const std::vector<bool>& dither,
                      std::vector<Frame>* frames, std::string* error);
// The pictures in the given palette of 8-bit levels (whose colour 0 stays where it is).
bool QuantiseInto(const std::vector<const ScreenPicture*>& pictures, const std::array<uint8_t, kDacBytes>& palette,
                  const std::vector<bool>& dither, std::vector<Frame>* frames, std::string* error);

// Makes colour 0 of a drawn frame black without changing what it shows (levels of any scale): a black entry is
// swapped there, else colour 0 moves to an unused entry, else the two nearest colours are
// merged to make room. Returns false (frame untouched) when colour 0 is already black.
bool MoveBlackToColourZero(Frame* frame);
bool IsBlack(const std::array<uint8_t, kDacBytes>& palette, int index);

}  // namespace picture
