// The arithmetic of the window: its title, its default size, where the 4:3 picture sits in it
// and how far the 320 x 200 frame is blown up before the smooth final scaling.
#pragma once
#include <cstddef>

#include "platform/vga.h"

// The frame fills a 4:3 screen: each pixel is 5 wide by 6 high.
constexpr int kAspectWidth = 320;
constexpr int kAspectHeight = 240;

struct PixelRect {
  int x, y, w, h;
};

// "Pictavo" and, when there is one, " - " and the show's name without trailing blanks.
void FormatWindowTitle(const char* show_name, char* out, size_t out_size);

// The largest multiple of 320 x 240 inside the usable desktop, never below 640 x 480.
void DefaultWindowSize(int usable_w, int usable_h, int* w, int* h);

// The largest 4:3 rectangle centred in an output of out_w x out_h; the rest is black bars.
PixelRect PictureRect(int out_w, int out_h);

// Integer factors for the sharp nearest-neighbour stage: at least the picture's size in each
// direction, within max_texture (0 means no limit), never below 1.
void UpscaleFactors(const PixelRect& picture, int max_texture_w, int max_texture_h, int* fx, int* fy);
