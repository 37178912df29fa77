// Palettes through libimagequant. It is told that the DAC keeps only 6 bits of each level, so
// it spends no colours on differences the screen cannot show, and black is a fixed colour of
// every palette, moved to colour 0: a change through black draws colour 0.
#include <algorithm>
#include <memory>
#include <numeric>

#include <dlfcn.h>
#include <libimagequant.h>

#include "authoring/picture/picture.h"

namespace picture {

namespace {

constexpr int kDacBitsDropped = 2;  // 8-bit levels to the DAC's 6

struct AttrFree {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
};
struct ImageFree {
  void operator()(liq_image* i) const { liq_image_destroy(i); }
};
struct HistogramFree {
  void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
};
struct ResultFree {
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};
using Attr = std::unique_ptr<liq_attr, AttrFree>;
using Image = std::unique_ptr<liq_image, ImageFree>;

int Distance(const std::array<uint8_t, kDacBytes>& p, int a, int b) {
  int d = 0;
  for (int c = 0; c < 3; ++c) {
    int diff = int(p[size_t(3 * a + c)]) - int(p[size_t(3 * b + c)]);
    d += diff * diff;
  }
  return d;
}

int Brightness(const std::array<uint8_t, kDacBytes>& p, int i) {
  return int(p[size_t(3 * i)]) + p[size_t(3 * i + 1)] + p[size_t(3 * i + 2)];
}

void SwapColours(std::vector<Frame*> frames, int a, int b) {
  if (a == b) return;
  for (Frame* f : frames) {
    for (int c = 0; c < 3; ++c) std::swap(f->palette[size_t(3 * a + c)], f->palette[size_t(3 * b + c)]);
    for (uint8_t& px : f->pixels) px = px == a ? uint8_t(b) : px == b ? uint8_t(a) : px;
  }
}

bool Remap(liq_result* result, const std::vector<Image>& images, const std::vector<bool>& dither,
           std::vector<Frame>* frames, std::string* error) {
  frames->assign(images.size(), Frame{});
  for (size_t i = 0; i < images.size(); ++i)
    if (liq_set_dithering_level(result, i < dither.size() && !dither[i] ? 0.0f : 1.0f) != LIQ_OK ||
        liq_write_remapped_image(result, images[i].get(), (*frames)[i].pixels.data(), (*frames)[i].pixels.size()) !=
            LIQ_OK) {
      *error = "cannot map the picture into its palette";
      return false;
    }
  // The palette is final only once the pictures have been mapped.
  const liq_palette* palette = liq_get_palette(result);
  for (Frame& f : *frames)
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
      f.palette[3 * i] = palette->entries[i].r;
      f.palette[3 * i + 1] = palette->entries[i].g;
      f.palette[3 * i + 2] = palette->entries[i].b;
    }
  return true;
}

bool Prepare(const std::vector<const ScreenPicture*>& pictures, int posterize, Attr* attr, std::vector<Image>* images,
             std::string* error) {
  // A 320 x 200 picture takes about 20 ms on one thread; spread over every core of a busy
  // machine it took 300 to 600 ms (make bench, picture_bench), so the quantiser gets one. Its
  // OpenMP runtime is the one libimagequant brought in, found by name so that pictavo builds
  // with any compiler's runtime or none.
  using SetThreads = void (*)(int);
  if (auto set_threads = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set_threads(1);
  attr->reset(liq_attr_create());
  if (!*attr) {
    *error = "out of memory";
    return false;
  }
  liq_set_max_colors(attr->get(), 256);
  liq_set_min_posterization(attr->get(), posterize);
  for (const ScreenPicture* p : pictures) {
    images->emplace_back(liq_image_create_rgba(attr->get(), p->rgba.data(), kFrameWidth, kFrameHeight, 0));
    if (!images->back()) {
      *error = "out of memory";
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsBlack(const std::array<uint8_t, kDacBytes>& palette, int index) {
  return palette[size_t(3 * index)] == 0 && palette[size_t(3 * index + 1)] == 0 && palette[size_t(3 * index + 2)] == 0;
}

bool QuantiseTogether(const std::vector<const ScreenPicture*>& pictures, const std::vector<bool>& dither,
                      std::vector<Frame>* frames, std::string* error) {
  Attr attr;
  std::vector<Image> images;
  if (!Prepare(pictures, kDacBitsDropped, &attr, &images, error)) return false;
  std::unique_ptr<liq_histogram, HistogramFree> histogram(liq_histogram_create(attr.get()));
  for (const Image& image : images)
    if (liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK) {
      *error = "cannot take the picture's colours";
      return false;
    }
  liq_histogram_add_fixed_color(histogram.get(), liq_color{0, 0, 0, 255}, 0);
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) {
    *error = "cannot choose a palette for the picture";
    return false;
  }
  std::unique_ptr<liq_result, ResultFree> result(raw);
  if (!Remap(result.get(), images, dither, frames, error)) return false;
  const liq_palette* palette = liq_get_palette(result.get());
  int darkest = 0;
  for (int i = 1; i < int(palette->count); ++i)
    if (Brightness((*frames)[0].palette, i) < Brightness((*frames)[0].palette, darkest)) darkest = i;
  std::vector<Frame*> all;
  for (Frame& f : *frames) all.push_back(&f);
  SwapColours(all, 0, darkest);
  for (Frame& f : *frames) std::fill(f.palette.begin(), f.palette.begin() + 3, uint8_t(0));
  return true;
}

bool QuantiseInto(const std::vector<const ScreenPicture*>& pictures, const std::array<uint8_t, kDacBytes>& palette,
                  const std::vector<bool>& dither, std::vector<Frame>* frames, std::string* error) {
  Attr attr;
  std::vector<Image> images;
  if (!Prepare(pictures, 0, &attr, &images, error)) return false;
  // Every entry a fixed colour: the quantiser then only maps and dithers.
  for (Image& image : images)
    for (int i = 0; i < 256; ++i)
      liq_image_add_fixed_color(
          image.get(), liq_color{palette[size_t(3 * i)], palette[size_t(3 * i + 1)], palette[size_t(3 * i + 2)], 255});
  std::vector<Frame> mapped;
  for (size_t k = 0; k < images.size(); ++k) {
    liq_result* raw = nullptr;
    if (liq_image_quantize(images[k].get(), attr.get(), &raw) != LIQ_OK) {
      *error = "cannot map the picture into the shared palette";
      return false;
    }
    std::unique_ptr<liq_result, ResultFree> result(raw);
    std::vector<Image> one;
    one.push_back(std::move(images[k]));
    std::vector<Frame> out;
    if (!Remap(result.get(), one, {k >= dither.size() || dither[k]}, &out, error)) return false;
    // The quantiser may order or merge the fixed colours its own way: each of its entries goes
    // back to the nearest entry of the given palette (the same colour, in practice).
    std::array<uint8_t, 256> back{};
    const liq_palette* got = liq_get_palette(result.get());
    for (unsigned e = 0; e < got->count && e < 256; ++e) {
      int best = 0, best_d = 1 << 30;
      for (int i = 0; i < 256; ++i) {
        int d = 0;
        const uint8_t want[3] = {got->entries[e].r, got->entries[e].g, got->entries[e].b};
        for (int c = 0; c < 3; ++c)
          d += (int(want[c]) - palette[size_t(3 * i + c)]) * (int(want[c]) - palette[size_t(3 * i + c)]);
        if (d < best_d) {
          best = i;
          best_d = d;
        }
      }
      back[e] = uint8_t(best);
    }
    Frame f;
    f.palette = palette;
    for (size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = back[out[0].pixels[i]];
    mapped.push_back(std::move(f));
  }
  *frames = std::move(mapped);
  return true;
}

bool MoveBlackToColourZero(Frame* frame) {
  if (IsBlack(frame->palette, 0)) return false;
  std::array<bool, 256> used{};
  for (uint8_t px : frame->pixels) used[px] = true;
  for (int i = 1; i < 256; ++i)
    if (used[i] && IsBlack(frame->palette, i)) {
      SwapColours({frame}, 0, i);
      return true;
    }
  int free_entry = -1;
  for (int i = 1; i < 256 && free_entry < 0; ++i)
    if (!used[i]) free_entry = i;
  if (free_entry < 0) {
    // Every entry in use: the two colours closest to each other become one.
    int keep = 0, drop = 1, best = 1 << 30;
    for (int a = 0; a < 256; ++a)
      for (int b = a + 1; b < 256; ++b)
        if (int d = Distance(frame->palette, a, b); d < best) {
          best = d;
          keep = a;
          drop = b;
        }
    for (uint8_t& px : frame->pixels)
      if (px == drop) px = uint8_t(keep);
    free_entry = drop;
  }
  SwapColours({frame}, 0, free_entry);
  std::fill(frame->palette.begin(), frame->palette.begin() + 3, uint8_t(0));
  return true;
}

}  // namespace picture
