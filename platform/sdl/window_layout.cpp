// Window arithmetic, kept free of SDL so that it can be checked on its own.
#include "platform/sdl/window_layout.h"

#include <cstdio>
#include <cstring>

// Computes the window's title, starting size, picture rectangle and enlargement factors from plain
// arguments, with no state kept between calls. UpscaleFactors takes a rectangle such as
// PictureRect returns and runs Factor once per axis.
void FormatWindowTitle(const char* show_name, char* out, size_t out_size) {
  size_t n = show_name ? std::strlen(show_name) : 0;
  while (n > 0 && (show_name[n - 1] == ' ' || show_name[n - 1] == '\t')) --n;
  size_t start = 0;
  while (start < n && (show_name[start] == ' ' || show_name[start] == '\t')) ++start;
  if (start == n)
    std::snprintf(out, out_size, "Pictavo");
  else
    std::snprintf(out, out_size, "Pictavo - %.*s", int(n - start), show_name + start);
}

void DefaultWindowSize(int usable_w, int usable_h, int* w, int* h) {
  int k = usable_w / kAspectWidth;
  if (usable_h / kAspectHeight < k) k = usable_h / kAspectHeight;
  if (k < 2) k = 2;
  *w = kAspectWidth * k;
  *h = kAspectHeight * k;
}

PixelRect PictureRect(int out_w, int out_h) {
  if (out_w <= 0 || out_h <= 0) return PixelRect{0, 0, 0, 0};
  int w = out_w;
  int h = int((long long)(w)*kAspectHeight / kAspectWidth);
  // At 1920 x 1080 the full width would need 1440 rows, so the height decides: 1440 x 1080, with
  // 240 columns left of it.
  if (h > out_h) {
    h = out_h;
    w = int((long long)(h)*kAspectWidth / kAspectHeight);
  }
  return PixelRect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

namespace {
int Factor(int size, int frame, int max_texture) {
  int f = (size + frame - 1) / frame;
  // The texture limit outranks covering the picture: 1440 over 320 rounds up to 5, but a limit of
  // 1500 brings it down to 4.
  if (max_texture > 0 && f * frame > max_texture) f = max_texture / frame;
  return f < 1 ? 1 : f;
}
}  // namespace

void UpscaleFactors(const PixelRect& picture, int max_texture_w, int max_texture_h, int* fx, int* fy) {
  *fx = Factor(picture.w, kFrameWidth, max_texture_w);
  *fy = Factor(picture.h, kFrameHeight, max_texture_h);
}
