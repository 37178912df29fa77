// Each format through its reference library: libspng, libjpeg-turbo, giflib and libwebp. A BMP
// is a fixed header and rows, written out as the format describes them.
#include "tests/tools/picture_files.h"

#include <gif_lib.h>
#include <spng.h>
#include <turbojpeg.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tools_test {

namespace {

// Keeps the first three of every four bytes. Alpha is dropped, not blended, so a transparent pixel
// goes out in the colour stored under it.
std::vector<uint8_t> Rgb(const Drawing& d) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < d.rgba.size(); i += 4)
    rgb.insert(rgb.end(), d.rgba.begin() + long(i), d.rgba.begin() + long(i) + 3);
  return rgb;
}

// Quantised by hand to 3-3-2 levels: enough for a palette picture of the test's few colours.
uint8_t Index332(const uint8_t* px) { return uint8_t((px[0] >> 5) << 5 | (px[1] >> 5) << 2 | (px[2] >> 6)); }
// The way back from Index332: each field is stretched so that its highest value gives 255. The
// disc's 230, 20, 20 becomes index 7 << 5 = 224, which comes back as 255, 0, 0.
uint8_t Level332(int index, int channel) {
  if (channel == 0) return uint8_t(((index >> 5) & 7) * 255 / 7);
  if (channel == 1) return uint8_t(((index >> 2) & 7) * 255 / 7);
  return uint8_t((index & 3) * 255 / 3);
}

// giflib calls this for each piece of output. UserData is the vector handed to EGifOpen, and the
// returned count must equal n, as giflib takes anything less for a failed write.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

std::vector<uint8_t> GifEncode(const Drawing& d) {
  std::vector<uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  // Entry i holds the colour that Index332 means by i, so pixels can be written as indices without
  // a search for the nearest entry.
  for (int i = 0; i < 256; ++i) map->Colors[i] = {Level332(i, 0), Level332(i, 1), Level332(i, 2)};
  EGifPutScreenDesc(gif, int(d.width), int(d.height), 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, int(d.width), int(d.height), false, nullptr);
  std::vector<GifPixelType> row(d.width);
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) row[x] = Index332(&d.rgba[(size_t(y) * d.width + x) * 4]);
    EGifPutLine(gif, row.data(), int(d.width));
  }
  // Closing writes the GIF's trailer through GifWrite, so out is complete only after this call.
  EGifCloseFile(gif, &error);
  // The screen descriptor took a copy of the map, so this one still has to be freed here.
  GifFreeMapObject(map);
  return out;
}

// Lowest byte first: 54 in four bytes becomes 54, 0, 0, 0. At most 4 bytes may be asked for, since
// a shift by 32 is undefined for a uint32_t.
void Le(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> BmpEncode(const Drawing& d) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16, a width
  // of 4 needs 12 and stays at 12.
  const uint32_t stride = (d.width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> out = {'B', 'M'};
  // The pixels start at byte 54, behind a file header of 14 bytes and an info header of 40.
  Le(&out, 54 + stride * d.height, 4);
  Le(&out, 0, 4);
  Le(&out, 54, 4);
  Le(&out, 40, 4);
  Le(&out, d.width, 4);
  Le(&out, d.height, 4);  // positive: rows from the bottom up
  Le(&out, 1, 2);
  Le(&out, 24, 2);
  // The six fields left in the info header are zero, which means no compression for the first,
  // except the second, the size of the padded pixel data.
  for (int i = 0; i < 6; ++i) Le(&out, i == 1 ? stride * d.height : 0, 4);
  // The test comes before the decrement, so the body sees height - 1 down to 0 and the unsigned
  // counter ends the loop without wrapping into it.
  for (uint32_t y = d.height; y-- > 0;) {
    for (uint32_t x = 0; x < d.width; ++x) {
      const uint8_t* px = &d.rgba[(size_t(y) * d.width + x) * 4];
      out.insert(out.end(), {px[2], px[1], px[0]});
    }
    out.resize(out.size() + (stride - d.width * 3), 0);
  }
  return out;
}

}  // namespace

// n must be exactly the size of the image that w, h, colour_type and depth describe, or libspng
// refuses it and this throws. Colour type 3 needs plte as well.
std::vector<uint8_t> SpngEncode(uint32_t w, uint32_t h, int colour_type, int depth, const void* data, size_t n,
                                const spng_plte* plte) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = uint8_t(depth);
  ihdr.color_type = uint8_t(colour_type);
  spng_set_ihdr(ctx, &ihdr);
  if (plte) spng_set_plte(ctx, const_cast<spng_plte*>(plte));
  // Finalizing adds the closing IEND chunk, without which the buffer would not be a whole PNG.
  if (spng_encode_image(ctx, data, n, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0) throw std::runtime_error("spng");
  size_t length = 0;
  int error = 0;
  // The buffer now belongs to the caller and came from malloc, hence the copy followed by
  // std::free.
  auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
  std::vector<uint8_t> png(buffer, buffer + length);
  std::free(buffer);
  spng_ctx_free(ctx);
  return png;
}

Drawing DrawDisc(uint32_t width, uint32_t height, bool transparent) {
  Drawing d;
  d.width = width;
  d.height = height;
  d.rgba.resize(size_t(width) * height * 4);
  // For 400 x 300 the centre is 200, 150 and the radius 0.8 * 300 / 2 = 120.
  const double cx = width / 2.0, cy = height / 2.0, r = kDiscShare * std::min(width, height) / 2.0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &d.rgba[(size_t(y) * width + x) * 4];
      // Distances are taken from the middle of each pixel, which keeps the disc symmetric about
      // the centre for even and odd sizes.
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy <= r * r) {
        px[0] = 230, px[1] = 20, px[2] = 20, px[3] = 255;
      } else {
        // t runs from 0 in the top row to 1 in the bottom row, taking green from 220 to 40 and
        // blue from 60 to 240. A single row would divide by zero, so it gets 0.
        double t = height > 1 ? double(y) / (height - 1) : 0;
        px[0] = 0, px[1] = uint8_t(40 + 180 * (1 - t)), px[2] = uint8_t(60 + 180 * t);
        px[3] = transparent ? 0 : 255;
      }
    }
  return d;
}

const char* EncodingName(Encoding e) {
  switch (e) {
    case Encoding::PngRgb: return "PngRgb";
    case Encoding::PngRgba16: return "PngRgba16";
    case Encoding::PngGrey: return "PngGrey";
    case Encoding::PngIndexed: return "PngIndexed";
    case Encoding::Jpeg: return "Jpeg";
    case Encoding::Gif: return "Gif";
    case Encoding::Bmp: return "Bmp";
    case Encoding::WebpLossless: return "WebpLossless";
    case Encoding::WebpLossy: return "WebpLossy";
  }
  return "?";
}

const char* EncodingExtension(Encoding e) {
  switch (e) {
    case Encoding::Jpeg: return ".jpg";
    case Encoding::Gif: return ".gif";
    case Encoding::Bmp: return ".bmp";
    case Encoding::WebpLossless:
    case Encoding::WebpLossy: return ".webp";
    default: return ".png";
  }
}

// Throws std::runtime_error when libspng, libjpeg-turbo or libwebp reports a failure. A value
// outside the enumeration gives an empty vector.
std::vector<uint8_t> Encode(const Drawing& d, Encoding e) {
  const size_t n = size_t(d.width) * d.height;
  switch (e) {
    case Encoding::PngRgb: {
      std::vector<uint8_t> rgb = Rgb(d);
      return SpngEncode(d.width, d.height, 2, 8, rgb.data(), rgb.size());
    }
    case Encoding::PngRgba16: {
      // PNG stores 16-bit samples most significant byte first.
      std::vector<uint8_t> rows;
      // Doubling a byte multiplies it by 257, so 255 becomes 65535 and the full range is kept.
      // Both halves are equal, so byte order cannot change the sample.
      for (size_t i = 0; i < d.rgba.size(); ++i) rows.insert(rows.end(), {d.rgba[i], d.rgba[i]});
      return SpngEncode(d.width, d.height, 6, 16, rows.data(), rows.size());
    }
    case Encoding::PngGrey: {
      std::vector<uint8_t> grey(n);
      // Weights of 3, 6 and 1 tenths add up to one, so the result stays within 255. The disc
      // becomes (690 + 120 + 20) / 10 = 83.
      for (size_t i = 0; i < n; ++i)
        grey[i] = uint8_t((d.rgba[4 * i] * 3 + d.rgba[4 * i + 1] * 6 + d.rgba[4 * i + 2]) / 10);
      return SpngEncode(d.width, d.height, 0, 8, grey.data(), grey.size());
    }
    case Encoding::PngIndexed: {
      spng_plte plte{};
      plte.n_entries = 256;
      for (int i = 0; i < 256; ++i) plte.entries[i] = {Level332(i, 0), Level332(i, 1), Level332(i, 2), 255};
      std::vector<uint8_t> indices(n);
      for (size_t i = 0; i < n; ++i) indices[i] = Index332(&d.rgba[4 * i]);
      return SpngEncode(d.width, d.height, 3, 8, indices.data(), indices.size(), &plte);
    }
    case Encoding::Jpeg: {
      std::vector<uint8_t> rgb = Rgb(d);
      tjhandle tj = tjInitCompress();
      unsigned char* jpeg = nullptr;
      unsigned long size = 0;
      // A pitch of 0 means rows without padding, as Rgb packs them. With jpeg null the library
      // allocates the output itself, so it goes back through tjFree.
      if (tjCompress2(tj, rgb.data(), int(d.width), 0, int(d.height), TJPF_RGB, &jpeg, &size, TJSAMP_420, 90, 0) != 0)
        throw std::runtime_error(tjGetErrorStr2(tj));
      std::vector<uint8_t> out(jpeg, jpeg + size);
      tjFree(jpeg);
      tjDestroy(tj);
      return out;
    }
    case Encoding::Gif: return GifEncode(d);
    case Encoding::Bmp: return BmpEncode(d);
    case Encoding::WebpLossless:
    case Encoding::WebpLossy: {
      uint8_t* webp = nullptr;
      size_t size = e == Encoding::WebpLossless
                        ? WebPEncodeLosslessRGBA(d.rgba.data(), int(d.width), int(d.height), int(d.width * 4), &webp)
                        : WebPEncodeRGBA(d.rgba.data(), int(d.width), int(d.height), int(d.width * 4), 90, &webp);
      // Both libwebp calls return the size of the output, and 0 is their only sign of failure.
      if (size == 0) throw std::runtime_error("webp");
      std::vector<uint8_t> out(webp, webp + size);
      WebPFree(webp);
      return out;
    }
  }
  return {};
}

}  // namespace tools_test
