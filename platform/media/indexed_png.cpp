// The indexed PNG encoder; the context is owned for the call alone.
#include "platform/media/indexed_png.h"

#include <cstdlib>

#include "platform/media/media_owners.h"

namespace media {

// Encodes one 8-bit palette picture into PNG bytes held in memory. The libspng steps share one
// result code, so the first failure skips the steps after it and supplies the error text. The
// output vector is written only on success.
bool EncodeIndexedPng(const IndexedPngSettings& s, std::vector<uint8_t>* png, std::string* error) {
  PngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    *error = "out of memory";
    return false;
  }
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (s.fast) {
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
  }
  spng_ihdr ihdr{};
  ihdr.width = s.width;
  ihdr.height = s.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = s.entries;
  // Entry i takes three palette bytes, so entry 2 reads bytes 6, 7 and 8. The 256 bound keeps the
  // writes inside libspng's fixed array.
  for (uint32_t i = 0; i < s.entries && i < 256; ++i)
    plte.entries[i] = spng_plte_entry{s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2], 255};
  int rc = spng_set_ihdr(ctx.get(), &ihdr);
  if (rc == 0) rc = spng_set_plte(ctx.get(), &plte);
  spng_phys phys{6, 5, 0};  // no unit: the pixel aspect alone
  if (rc == 0 && s.screen_aspect) rc = spng_set_phys(ctx.get(), &phys);
  // Widening before the multiplication keeps a large picture's byte count from wrapping at 32
  // bits.
  if (rc == 0)
    rc = spng_encode_image(ctx.get(), s.pixels, size_t(s.width) * s.height, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  void* buffer = rc == 0 ? spng_get_png_buffer(ctx.get(), &length, &rc) : nullptr;
  if (!buffer) {
    *error = std::string("cannot encode the PNG: ") + spng_strerror(rc);
    return false;
  }
  png->assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
  // The buffer belongs to the caller once fetched, and the context does not free it.
  std::free(buffer);
  return true;
}

}  // namespace media
