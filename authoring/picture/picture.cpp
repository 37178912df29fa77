// Choosing the decoder by the file's first bytes, placing a picture on the screen, and scaling
// it there. The screen's pixels are 1.2 times taller than wide, so a picture W x H of square
// pixels covers W x H / 1.2 screen rows at the same width; every size is worked out in square
// units (the 320 x 240 of the 4:3 display) and turned into rows last.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "authoring/picture/picture.h"
#include "authoring/picture/picture_formats.h"
#include "platform/media/media_owners.h"

namespace picture {

namespace {

constexpr double kDisplayHeight = kFrameHeight * kPixelAspect;  // 240 square units

// sRGB levels to linear light and back, both on 16 bits.
const std::vector<uint16_t>& ToLinear() {
  static const std::vector<uint16_t> table = [] {
    std::vector<uint16_t> t(65536);
    for (size_t i = 0; i < t.size(); ++i) {
      double v = double(i) / 65535.0;
      double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      t[i] = uint16_t(std::lround(linear * 65535.0));
    }
    return t;
  }();
  return table;
}

const std::vector<uint8_t>& ToSrgb8() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(65536);
    for (size_t i = 0; i < t.size(); ++i) {
      double v = double(i) / 65535.0;
      double srgb = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
      t[i] = uint8_t(std::clamp(std::lround(srgb * 255.0), 0L, 255L));
    }
    return t;
  }();
  return table;
}

uint32_t Clamp(long v, uint32_t lo, uint32_t hi) { return uint32_t(std::clamp<long>(v, long(lo), long(hi))); }

}  // namespace

FileFormat SniffFormat(const std::vector<uint8_t>& b) {
  auto starts = [&](const char* magic, size_t at = 0) {
    size_t n = std::strlen(magic);
    return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return FileFormat::Png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return FileFormat::Jpeg;
  if (starts("GIF87a") || starts("GIF89a")) return FileFormat::Gif;
  if (starts("BM") && b.size() >= 26) return FileFormat::Bmp;
  if (starts("RIFF") && starts("WEBP", 8)) return FileFormat::WebP;
  return FileFormat::Unknown;
}

bool IsPictureFile(const std::vector<uint8_t>& head) { return SniffFormat(head) != FileFormat::Unknown; }

const char* FormatName(FileFormat format) {
  switch (format) {
    case FileFormat::Png: return "PNG";
    case FileFormat::Jpeg: return "JPEG";
    case FileFormat::Gif: return "GIF";
    case FileFormat::Bmp: return "BMP";
    case FileFormat::WebP: return "WebP";
    case FileFormat::Unknown: break;
  }
  return "unknown";
}

DecodeStatus DecodePicture(std::vector<uint8_t> bytes, DecodedPicture* picture, std::string* error) {
  *picture = DecodedPicture{};
  if (bytes.size() > kLargestPictureFile) {
    *error = "the file is larger than " + std::to_string(kLargestPictureFile >> 20) + " MB";
    return DecodeStatus::TooLarge;
  }
  FileFormat format = SniffFormat(bytes);
  if (format == FileFormat::Unknown) {
    *error = "not a picture pictavo can read (PNG, JPEG, GIF, BMP or WebP)";
    return DecodeStatus::UnknownFormat;
  }
  // The header's size is checked before any decoder allocates room for the picture.
  HeaderSize header;
  DecodeStatus status = ReadHeaderSize(bytes, true, format, &header, error);
  if (status != DecodeStatus::Ok) return status;
  if (format == FileFormat::Png) return DecodePng(bytes, picture, error);
  return DecodeWithFfmpeg(&bytes, format, header, picture, error);
}

Placement PlacePicture(uint32_t width, uint32_t height, Fit fit, Gravity gravity) {
  Placement p;
  p.crop_width = width;
  p.crop_height = height;
  if (fit == Fit::Contain) {
    double scale = std::min(double(kFrameWidth) / width, kDisplayHeight / height);
    p.width = int(Clamp(std::lround(width * scale), 1, kFrameWidth));
    p.height = int(Clamp(std::lround(height * scale / kPixelAspect), 1, kFrameHeight));
    p.x = (kFrameWidth - p.width) / 2;
    p.y = (kFrameHeight - p.height) / 2;
  } else if (fit == Fit::Cover) {
    // The largest 4:3 part of the picture.
    if (uint64_t(width) * 3 > uint64_t(height) * 4)
      p.crop_width = Clamp(std::lround(height * 4.0 / 3.0), 1, width);
    else
      p.crop_height = Clamp(std::lround(width * 3.0 / 4.0), 1, height);
    uint32_t spare_x = width - p.crop_width, spare_y = height - p.crop_height;
    bool left = gravity == Gravity::Left || gravity == Gravity::TopLeft || gravity == Gravity::BottomLeft;
    bool right = gravity == Gravity::Right || gravity == Gravity::TopRight || gravity == Gravity::BottomRight;
    bool top = gravity == Gravity::Top || gravity == Gravity::TopLeft || gravity == Gravity::TopRight;
    bool bottom = gravity == Gravity::Bottom || gravity == Gravity::BottomLeft || gravity == Gravity::BottomRight;
    p.crop_x = left ? 0 : right ? spare_x : spare_x / 2;
    p.crop_y = top ? 0 : bottom ? spare_y : spare_y / 2;
  }
  return p;
}

namespace {

// One colour of the shown part in linear light, composed over black.
template <typename Sample>
void LinearPlane(const std::vector<Sample>& levels, size_t width, const Placement& p, size_t colour,
                 std::vector<uint16_t>* out) {
  const std::vector<uint16_t>& to_linear = ToLinear();
  constexpr uint32_t kWiden = sizeof(Sample) == 1 ? 257 : 1;  // 8-bit levels to 16
  const size_t in_w = p.crop_width;
  for (size_t y = 0; y < p.crop_height; ++y) {
    const Sample* row = levels.data() + ((p.crop_y + y) * width + p.crop_x) * 4;
    uint16_t* plane = out->data() + y * in_w;
    for (size_t x = 0; x < in_w; ++x) {
      uint32_t alpha = row[4 * x + 3] * kWiden;
      plane[x] = uint16_t((uint32_t(to_linear[row[4 * x + colour] * kWiden]) * alpha + 32767) / 65535);
    }
  }
}

// Each colour a plane of its own in linear light, transparency composed over black, so the
// filter mixes light as the eye does and a grey plane has no colour conversion to suffer. The
// planes are made one after another, so that only one is held beside the picture. (The scaler
// is given each plane whole: fed in slices, it fails on the longest filters.)
template <typename Sample>
bool ScalePlanes(const std::vector<Sample>& levels, size_t width, const Placement& p,
                 std::array<std::vector<uint16_t>, 3>* scaled, std::string* error) {
  const size_t in_w = p.crop_width, in_h = p.crop_height;
  const size_t out_w = size_t(p.width), out_h = size_t(p.height);
  media::Scaler sws(sws_getContext(int(in_w), int(in_h), AV_PIX_FMT_GRAY16, int(out_w), int(out_h), AV_PIX_FMT_GRAY16,
                                   SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!sws) {
    *error = "cannot scale a picture of " + std::to_string(in_w) + " x " + std::to_string(in_h) + " pixels";
    return false;
  }
  std::vector<uint16_t> in(in_w * in_h);
  for (size_t c = 0; c < 3; ++c) {
    LinearPlane(levels, width, p, c, &in);
    (*scaled)[c].assign(out_w * out_h, 0);
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(in.data()), nullptr, nullptr, nullptr};
    int src_stride[4] = {int(in_w * 2), 0, 0, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>((*scaled)[c].data()), nullptr, nullptr, nullptr};
    int dst_stride[4] = {int(out_w * 2), 0, 0, 0};
    sws_scale(sws.get(), src, src_stride, 0, int(in_h), dst, dst_stride);
  }
  return true;
}

}  // namespace

bool FitToScreen(const DecodedPicture& picture, Fit fit, Gravity gravity, ScreenPicture* screen, std::string* error) {
  Placement p = PlacePicture(picture.width, picture.height, fit, gravity);
  const size_t levels = size_t(picture.width) * picture.height * 4;
  std::array<std::vector<uint16_t>, 3> scaled;
  bool ok = false;
  if (picture.rgba8.size() == levels)
    ok = ScalePlanes(picture.rgba8, picture.width, p, &scaled, error);
  else if (picture.rgba.size() == levels)
    ok = ScalePlanes(picture.rgba, picture.width, p, &scaled, error);
  else
    *error = "the decoded picture holds no levels";
  if (!ok) return false;
  const std::vector<uint8_t>& to_srgb = ToSrgb8();
  const size_t out_w = size_t(p.width), out_h = size_t(p.height);
  screen->rgba.assign(size_t(kFrameBytes) * 4, 0);
  for (size_t y = 0; y < size_t(kFrameHeight); ++y)
    for (size_t x = 0; x < size_t(kFrameWidth); ++x) {
      uint8_t* px = &screen->rgba[(y * kFrameWidth + x) * 4];
      px[3] = 255;
      if (x < size_t(p.x) || y < size_t(p.y) || x >= size_t(p.x) + out_w || y >= size_t(p.y) + out_h) continue;
      size_t at = (y - size_t(p.y)) * out_w + (x - size_t(p.x));
      for (int c = 0; c < 3; ++c) px[c] = to_srgb[scaled[size_t(c)][at]];
    }
  return true;
}

}  // namespace picture
