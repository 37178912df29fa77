// Decoding is the picture importer's (it checks every chunk to IEND); each call here owns one
// libspng context for its whole life; the guard frees it on every path.
#include "authoring/png_io.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <spng.h>

#include "authoring/picture/picture.h"
#include "platform/media/indexed_png.h"
#include "platform/media/media_owners.h"

namespace authoring {

namespace {

using Context = media::PngContext;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::string SpngText(int code) { return spng_strerror(code); }

// Sets up a context made with SPNG_CTX_ENCODER: output goes to a memory buffer that libspng owns,
// which is what lets Finish collect it. Call it before Finish, since the header must be set before
// any pixel is encoded.
bool StartEncoder(spng_ctx* ctx, spng_ihdr* ihdr, std::string* error) {
  int rc = spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  if (rc == 0) rc = spng_set_ihdr(ctx, ihdr);
  if (rc != 0) {
    *error = "cannot encode the PNG: " + SpngText(rc);
    return false;
  }
  return true;
}

// Encodes the whole image in one call. SPNG_FMT_PNG means the pixels are already laid out as the
// header describes, so n must match its width, height and colour type; SPNG_ENCODE_FINALIZE also
// writes IEND.
bool Finish(spng_ctx* ctx, const void* pixels, size_t n, std::vector<uint8_t>* png, std::string* error) {
  int rc = spng_encode_image(ctx, pixels, n, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (rc != 0) {
    *error = "cannot encode the PNG: " + SpngText(rc);
    return false;
  }
  size_t length = 0;
  // Ownership of the buffer passes to the caller here, so it is copied into png and then released
  // with free.
  void* buffer = spng_get_png_buffer(ctx, &length, &rc);
  if (!buffer) {
    *error = "cannot encode the PNG: " + SpngText(rc);
    return false;
  }
  png->assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  std::free(buffer);
  return true;
}

}  // namespace

const char* PngColourTypeName(int colour_type) {
  switch (colour_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return "greyscale";
    case SPNG_COLOR_TYPE_TRUECOLOR: return "RGB";
    case SPNG_COLOR_TYPE_INDEXED: return "indexed";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return "greyscale with alpha";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return "RGBA";
  }
  return "unknown";
}

PngReadStatus ReadPngHeader(const std::vector<uint8_t>& png, PngHeader* header, std::string* error) {
  // Tested apart from libspng so that a file of another kind gives NotPng, while a PNG with a bad
  // header gives Broken.
  if (png.size() < sizeof kPngSignature || std::memcmp(png.data(), kPngSignature, sizeof kPngSignature) != 0) {
    *error = "not a PNG file";
    return PngReadStatus::NotPng;
  }
  Context ctx(spng_ctx_new(0));
  spng_ihdr ihdr{};
  // A context that could not be allocated becomes SPNG_EMEM and takes the same error path as a bad
  // header.
  int rc = ctx ? spng_set_png_buffer(ctx.get(), png.data(), png.size()) : SPNG_EMEM;
  if (rc == 0) rc = spng_get_ihdr(ctx.get(), &ihdr);
  if (rc != 0) {
    *error = "a broken PNG file: " + SpngText(rc);
    return PngReadStatus::Broken;
  }
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass the limit.
  if (uint64_t(ihdr.width) * ihdr.height > kLargestPicturePixels) {
    *error = "the picture is " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
             " pixels, more than the " + std::to_string(kLargestPicturePixels) + " pictavo takes";
    return PngReadStatus::Broken;
  }
  header->width = ihdr.width;
  header->height = ihdr.height;
  header->colour_type = ihdr.color_type;
  header->bit_depth = ihdr.bit_depth;
  spng_phys phys{};
  // Pixels per unit of 6 across to 5 down: 6000 by 5000 gives 30000 on both sides. Without a
  // readable pHYs chunk the flag is false, and ppu_x > 0 keeps 0 by 0 from matching.
  header->screen_aspect =
      spng_get_phys(ctx.get(), &phys) == 0 && phys.ppu_x > 0 && uint64_t(phys.ppu_x) * 5 == uint64_t(phys.ppu_y) * 6;
  return PngReadStatus::Ok;
}

// Checks the header first, so a wrong type or size costs no decoding. image is written after
// everything has succeeded, so a failure leaves it as it was.
PngReadStatus DecodeIndexedPng(const std::vector<uint8_t>& png, IndexedImage* image, std::string* error) {
  PngHeader header;
  PngReadStatus status = ReadPngHeader(png, &header, error);
  if (status != PngReadStatus::Ok) return status;
  if (header.colour_type != SPNG_COLOR_TYPE_INDEXED) {
    // The first letter picks the article: "an RGB image", but "a greyscale image".
    const char* type = PngColourTypeName(header.colour_type);
    *error = std::string(type[0] == 'R' ? "an " : "a ") + type + " image without a palette";
    return PngReadStatus::NotIndexed;
  }
  picture::DecodedPicture decoded;
  // Every failure of the decoder becomes Broken; its own text stays in error.
  if (picture::DecodeIndexedPng(png, &decoded, error) != picture::DecodeStatus::Ok) return PngReadStatus::Broken;
  image->width = decoded.width;
  image->height = decoded.height;
  image->indices = std::move(decoded.indices);
  image->palette = std::move(decoded.palette);
  image->screen_aspect = header.screen_aspect;
  return PngReadStatus::Ok;
}

bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>* png, std::string* error) {
  std::vector<uint8_t> palette;
  // Flattened to three bytes a colour, so 16 entries make 48 bytes, while entries below still
  // counts colours. The settings hold bare pointers, so palette and image must outlive the
  // encoding call.
  for (const std::array<uint8_t, 3>& entry : image.palette) palette.insert(palette.end(), entry.begin(), entry.end());
  media::IndexedPngSettings picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = image.indices.data();
  picture.palette = palette.data();
  picture.entries = uint32_t(image.palette.size());
  picture.screen_aspect = image.screen_aspect;
  return media::EncodeIndexedPng(picture, png, error);
}

bool EncodeRgbPng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>* png,
                  std::string* error) {
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    *error = "out of memory";
    return false;
  }
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  // Three samples of 8 bits make 3 bytes a pixel, so a 320 x 200 picture needs 192000 bytes in
  // rgb.
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (!StartEncoder(ctx.get(), &ihdr, error)) return false;
  return Finish(ctx.get(), rgb.data(), rgb.size(), png, error);
}

}  // namespace authoring
