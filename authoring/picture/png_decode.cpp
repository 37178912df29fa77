// PNG through libspng. Every chunk's checksum is checked, ancillary ones too, and the file is
// read on past the picture's data to IEND, so that a file cut short or damaged after its last
// row is refused rather than shown.
#include <cstring>
#include <memory>

#include <spng.h>

#include "authoring/picture/picture.h"
#include "authoring/picture/picture_formats.h"
#include "platform/media/media_owners.h"

namespace picture {

namespace {

using Context = media::PngContext;

// Text and other ancillary chunks beyond this are refused rather than held in memory.
constexpr size_t kLargestChunk = size_t(64) << 20;

DecodeStatus Fail(int rc, std::string* error) {
  *error = std::string("a damaged PNG file: ") + spng_strerror(rc);
  return DecodeStatus::Damaged;
}

// A decoder over the bytes with the header read and the size checked.
DecodeStatus Open(const std::vector<uint8_t>& png, Context* ctx, spng_ihdr* ihdr, std::string* error) {
  ctx->reset(spng_ctx_new(0));
  if (!*ctx) {
    *error = "out of memory";
    return DecodeStatus::Damaged;
  }
  int rc = spng_set_crc_action(ctx->get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  if (rc == 0) rc = spng_set_image_limits(ctx->get(), kLongestPictureSide, kLongestPictureSide);
  if (rc == 0) rc = spng_set_chunk_limits(ctx->get(), kLargestChunk, kLargestChunk);
  if (rc == 0) rc = spng_set_png_buffer(ctx->get(), png.data(), png.size());
  if (rc == 0) rc = spng_get_ihdr(ctx->get(), ihdr);
  if (rc == SPNG_EWIDTH || rc == SPNG_EHEIGHT || rc == SPNG_EUSER_WIDTH || rc == SPNG_EUSER_HEIGHT) {
    *error = "the PNG is larger than " + std::to_string(kLongestPictureSide) + " pixels a side";
    return DecodeStatus::TooLarge;
  }
  if (rc != 0) return Fail(rc, error);
  if (uint64_t(ihdr->width) * ihdr->height > kLargestPicturePixels) {
    *error = "the picture is " + std::to_string(ihdr->width) + " x " + std::to_string(ihdr->height) +
             " pixels, more than the " + std::to_string(kLargestPicturePixels) + " pictavo takes";
    return DecodeStatus::TooLarge;
  }
  return DecodeStatus::Ok;
}

// Decodes the image in the given format into out, resized to fit it, and reads the rest of the
// file up to IEND.
template <typename Sample>
DecodeStatus DecodeToEnd(spng_ctx* ctx, int format, int flags, std::vector<Sample>* out, std::string* error) {
  size_t size = 0;
  int rc = spng_decoded_image_size(ctx, format, &size);
  if (rc != 0) return Fail(rc, error);
  out->resize(size / sizeof(Sample));
  rc = spng_decode_image(ctx, out->data(), size, format, flags);
  if (rc == 0) rc = spng_decode_chunks(ctx);
  if (rc != 0) return Fail(rc, error);
  return DecodeStatus::Ok;
}

// libspng stops at IEND's type and leaves its checksum unread; IEND holds no data, so the whole
// chunk is always these 12 bytes.
bool EndsWithIend(const std::vector<uint8_t>& png) {
  static const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  for (size_t at = png.size() >= 12 ? png.size() - 12 : 0; at + 12 <= png.size() && at >= 8; --at)
    if (std::memcmp(png.data() + at, kIend, 12) == 0) return true;
  return false;
}

}  // namespace

DecodeStatus DecodeIndexedPng(const std::vector<uint8_t>& png, DecodedPicture* picture, std::string* error) {
  Context ctx;
  spng_ihdr ihdr{};
  DecodeStatus status = Open(png, &ctx, &ihdr, error);
  if (status != DecodeStatus::Ok) return status;
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) {
    *error = "not an indexed PNG";
    return DecodeStatus::UnknownFormat;
  }
  spng_plte plte{};
  int rc = spng_get_plte(ctx.get(), &plte);
  if (rc != 0) return Fail(rc, error);
  std::vector<uint8_t> raw;
  status = DecodeToEnd(ctx.get(), SPNG_FMT_RAW, 0, &raw, error);
  if (status != DecodeStatus::Ok) return status;
  if (!EndsWithIend(png)) return Fail(SPNG_ECHUNK_CRC, error);
  picture->format = "PNG";
  picture->width = ihdr.width;
  picture->height = ihdr.height;
  picture->indexed = true;
  picture->palette.clear();
  for (uint32_t i = 0; i < plte.n_entries; ++i)
    picture->palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
  const uint32_t depth = ihdr.bit_depth;
  const size_t stride = (size_t(ihdr.width) * depth + 7) / 8;
  picture->indices.assign(size_t(ihdr.width) * ihdr.height, 0);
  for (uint32_t y = 0; y < ihdr.height; ++y) {
    const uint8_t* row = raw.data() + size_t(y) * stride;
    for (uint32_t x = 0; x < ihdr.width; ++x) {
      // Below 8 bits a pixel the leftmost pixel sits in the highest bits of its byte.
      size_t bit = size_t(x) * depth;
      uint8_t value = uint8_t((row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
      if (value >= plte.n_entries) {
        *error = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses colour " + std::to_string(value) +
                 ", but the palette has " + std::to_string(plte.n_entries) + " entries";
        return DecodeStatus::Damaged;
      }
      picture->indices[size_t(y) * ihdr.width + x] = value;
    }
  }
  return DecodeStatus::Ok;
}

DecodeStatus DecodePng(const std::vector<uint8_t>& png, DecodedPicture* picture, std::string* error) {
  Context ctx;
  spng_ihdr ihdr{};
  DecodeStatus status = Open(png, &ctx, &ihdr, error);
  if (status != DecodeStatus::Ok) return status;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    status = DecodeIndexedPng(png, picture, error);
    if (status != DecodeStatus::Ok) return status;
  }
  // libspng gives 16-bit samples in the host's byte order.
  const bool wide = ihdr.bit_depth == 16 && uint64_t(ihdr.width) * ihdr.height <= kLargestWidePicture;
  status = wide ? DecodeToEnd(ctx.get(), SPNG_FMT_RGBA16, SPNG_DECODE_TRNS, &picture->rgba, error)
                : DecodeToEnd(ctx.get(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, &picture->rgba8, error);
  if (status != DecodeStatus::Ok) return status;
  if (!EndsWithIend(png)) return Fail(SPNG_ECHUNK_CRC, error);
  picture->format = "PNG";
  picture->width = ihdr.width;
  picture->height = ihdr.height;
  return DecodeStatus::Ok;
}

}  // namespace picture
