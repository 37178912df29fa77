// The window's scaling on the CPU, for displays without a GPU: the 320 x 200 frame is blown up
// by whole factors with nearest-neighbour sampling, then scaled smoothly (bilinear, texel
// centres, edges clamped, weights in 1/256 and each pass rounded) into the 4:3 picture of the
// window, as a GPU draws it through two textures. Both passes are folded into precomputed
// row and column maps onto the frame, so a changed row or column redraws only its own band. The
// inner loops run on the widest vector unit the processor has (scaler_lanes.h).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/screen_changes.h"
#include "platform/sdl/scaler_lanes.h"
#include "platform/sdl/window_layout.h"

// Pixels added to each kept row of the horizontal pass (a cache line).
constexpr int kPassedRowPadding = 16;

// One output row or column: frame row or column a, blended with b by weight/256.
struct ScalerTap {
  uint16_t a, b;
  uint16_t weight;  // 0 when a alone is seen
};

struct PictureScaler {
  int out_w = 0, out_h = 0;
  PixelRect picture{};
  int fx = 0, fy = 0;
  std::vector<ScalerTap> columns;  // one per column of the picture
  std::vector<ScalerTap> rows;     // one per row of the picture
  std::vector<uint16_t> blended_columns;  // the columns of weight above 0, in order
  std::vector<uint16_t> blended_lanes;    // their weights, each four times, once per channel
  // The vector unit the loops run on, and the columns cut into its blocks (none for the plain one).
  ScalerLanes lanes = ScalerLanes::kPlain;
  ColumnLanes column_lanes;
  // The frame row being passed, in colours.
  uint32_t row_colours[kFrameWidth + kRowColoursPadding] = {};
  // The picture's columns and rows that read each frame column and row (first > last: none).
  int column_first[kFrameWidth], column_last[kFrameWidth];
  int row_first[kFrameHeight], row_last[kFrameHeight];
  // The horizontal pass of every frame row across the picture's columns, kept between redraws
  // of the same colours, so that a band reads its neighbours' rows without passing them again.
  std::vector<uint32_t> passed;
  int passed_stride = 0;  // pixels from one kept row to the next
  bool passed_whole = false;  // passed holds every row, for the colours of the last whole redraw
};

// The taps of the two passes for an output of out_size from a frame side of frame_size blown
// up factor times: output pixel i samples the upscaled side at (i + 1/2) * size / out_size - 1/2.
ScalerTap ScalerTapAt(int i, int out_size, int frame_size, int factor);

// Maps for a window (or surface) of out_w x out_h, for loops on lanes (the plain ones where the
// processor lacks them).
void FitPictureScaler(PictureScaler* scaler, int out_w, int out_h, ScalerLanes lanes = FastestScalerLanes());

// a and b blended per 8-bit channel: (a * (256 - weight) + b * weight + 128) / 256.
inline uint32_t BlendPixels(uint32_t a, uint32_t b, uint32_t weight) {
  uint32_t keep = 256 - weight;
  uint32_t rb = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
  uint32_t ag = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// Draws the frame in colours (frame byte to pixel) into out (pitch in pixels): everything,
// the black bars too, when changes is null or all; otherwise only the bands of the changed
// rows and columns, in the colours of the last whole redraw (a new DAC makes a whole one). The
// rectangles drawn are appended to drawn.
void DrawPicture(PictureScaler* scaler, const uint8_t* frame, const uint32_t* colours, uint32_t black,
                 const ScreenChanges* changes, uint32_t* out, int pitch, std::vector<PixelRect>* drawn);
