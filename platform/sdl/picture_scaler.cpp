// Precomputed maps and the band drawing of the CPU scaler.
#include "platform/sdl/picture_scaler.h"

#include <algorithm>
#include <cstring>

namespace {

// Eight pixels at a time, one channel a 16-bit lane: a channel's blend stays below 65536, so
// the lanes give BlendPixels' results exactly.
using EightPixels = uint8_t __attribute__((vector_size(32)));
using EightPixelLanes = uint16_t __attribute__((vector_size(64)));

// Eight pixels of a blended with those of b, each channel by the weight of its own lane.
inline void BlendEight(const uint32_t* a, const uint32_t* b, const EightPixelLanes& weight, uint32_t* dst) {
  EightPixels pa, pb;
  std::memcpy(&pa, a, sizeof pa);
  std::memcpy(&pb, b, sizeof pb);
  EightPixelLanes keep = uint16_t(256) - weight;
  EightPixelLanes mixed = (__builtin_convertvector(pa, EightPixelLanes) * keep +
                           __builtin_convertvector(pb, EightPixelLanes) * weight + uint16_t(128)) >>
                          8;
  EightPixels out = __builtin_convertvector(mixed, EightPixels);
  std::memcpy(dst, &out, sizeof out);
}

// Bands narrower than this are drawn pixel by pixel, with no call for their rows.
constexpr int kNarrowBand = 8;

// dst[x] = BlendPixels(a[x], b[x], weight) for x in 0..n.
void BlendRowsPlain(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n) {
  const EightPixelLanes lanes = EightPixelLanes{} + uint16_t(weight);
  int x = 0;
  for (; x + 8 <= n; x += 8) BlendEight(a + x, b + x, lanes, dst + x);
  for (; x < n; ++x) dst[x] = BlendPixels(a[x], b[x], weight);
}

void BlendRows(const PictureScaler* s, const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n) {
  switch (s->lanes) {
#if defined(__x86_64__)
    case ScalerLanes::kAvx512: return BlendRowsAvx512(a, b, weight, dst, n);
    case ScalerLanes::kAvx2: return BlendRowsAvx2(a, b, weight, dst, n);
#endif
    default: return BlendRowsPlain(a, b, weight, dst, n);
  }
}

// The frame colours of a row scaled across the picture's columns x0..x1 (exclusive) into dst,
// horizontal pass only: every column takes the colour of its a first; then only the columns that
// blend (a quarter at 1024 x 768, none at 1920 x 1440) are blended with their b, eight at a time.
void ScaleRowPlain(const PictureScaler* s, const uint32_t* row, int x0, int x1, uint32_t* dst) {
  const ScalerTap* tap = s->columns.data();
  for (int x = x0; x < x1; ++x) dst[x - x0] = row[tap[x].a];
  const std::vector<uint16_t>& blended = s->blended_columns;
  size_t i = size_t(std::lower_bound(blended.begin(), blended.end(), uint16_t(x0)) - blended.begin());
  size_t end = size_t(std::lower_bound(blended.begin(), blended.end(), uint16_t(x1)) - blended.begin());
  for (; i + 8 <= end; i += 8) {
    uint32_t a[8], b[8];
    for (int j = 0; j < 8; ++j) {
      int x = blended[i + size_t(j)];
      a[j] = dst[x - x0];
      b[j] = row[tap[x].b];
    }
    EightPixelLanes weights;
    std::memcpy(&weights, s->blended_lanes.data() + i * 4, sizeof weights);
    BlendEight(a, b, weights, a);
    for (int j = 0; j < 8; ++j) dst[blended[i + size_t(j)] - x0] = a[j];
  }
  for (; i < end; ++i) {
    int x = blended[i];
    dst[x - x0] = BlendPixels(dst[x - x0], row[tap[x].b], tap[x].weight);
  }
}

// A frame row scaled across the picture's columns x0..x1 (exclusive) into out_row (the row's
// column 0), horizontal pass only.
void ScaleRow(PictureScaler* s, const uint8_t* frame_row, const uint32_t* colours, int x0, int x1, uint32_t* out_row) {
  const ScalerTap* tap = s->columns.data();
  if (x1 - x0 < kNarrowBand) {  // a column band: nothing to gather for
    for (int x = x0; x < x1; ++x) {
      const ScalerTap& t = tap[x];
      uint32_t c = colours[frame_row[t.a]];
      out_row[x] = t.weight ? BlendPixels(c, colours[frame_row[t.b]], t.weight) : c;
    }
    return;
  }
  uint32_t* row = s->row_colours;
  int first = tap[x0].a, last = std::max(tap[x1 - 1].a, tap[x1 - 1].b);
  switch (s->lanes) {
#if defined(__x86_64__)
    case ScalerLanes::kAvx512:
      RowColoursAvx512(frame_row, colours, first, last, row);
      return PassRowAvx512(s->column_lanes, row, x0, x1, out_row);
    case ScalerLanes::kAvx2:
      RowColoursAvx2(frame_row, colours, first, last, row);
      return PassRowAvx2(s->column_lanes, row, x0, x1, out_row);
#endif
    default:
      for (int k = first; k <= last; ++k) row[k] = colours[frame_row[k]];
      return ScaleRowPlain(s, row, x0, x1, out_row + x0);
  }
}

// The horizontal pass of frame rows y0..y1 over the picture's columns x0..x1 (exclusive), kept.
void PassRows(PictureScaler* s, const uint8_t* frame, const uint32_t* colours, int y0, int y1, int x0, int x1) {
  if (x0 >= x1) return;
  size_t stride = size_t(s->passed_stride);
  for (int y = y0; y < y1; ++y)
    ScaleRow(s, frame + y * kFrameWidth, colours, x0, x1, s->passed.data() + size_t(y) * stride);
}

// The vertical pass for the picture's rows i0..i1 and columns x0..x1 (exclusive), from the kept
// horizontal passes. With frame, those are made on the way, each row just before it is first
// read, while it is still in the cache.
void DrawBlock(PictureScaler* s, int i0, int i1, int x0, int x1, uint32_t* out, int pitch,
               const uint8_t* frame = nullptr, const uint32_t* colours = nullptr) {
  if (i0 >= i1 || x0 >= x1) return;
  size_t stride = size_t(s->passed_stride);
  int passed_up_to = 0;
  for (int i = i0; i < i1; ++i) {
    const ScalerTap& t = s->rows[size_t(i)];
    if (frame) {
      int needed = std::max(t.a, t.b) + 1;
      PassRows(s, frame, colours, passed_up_to, needed, x0, x1);
      passed_up_to = std::max(passed_up_to, needed);
    }
    uint32_t* dst = out + size_t(s->picture.y + i) * size_t(pitch) + s->picture.x + x0;
    const uint32_t* a = s->passed.data() + t.a * stride + size_t(x0);
    const uint32_t* b = s->passed.data() + t.b * stride + size_t(x0);
    if (x1 - x0 < kNarrowBand) {
      // A column's band is a few pixels a row: a call a row would cost more than its pixels.
      for (int x = 0; x < x1 - x0; ++x) dst[x] = t.weight ? BlendPixels(a[x], b[x], t.weight) : a[x];
      continue;
    }
    if (!t.weight) {
      std::memcpy(dst, a, size_t(x1 - x0) * 4);
      continue;
    }
    BlendRows(s, a, b, t.weight, dst, x1 - x0);
  }
}

// Merges the output ranges [first[k], last[k]] of the marked entries into runs of [begin, end).
void Runs(const bool* marked, const int* first, const int* last, int count, std::vector<std::pair<int, int>>* runs) {
  runs->clear();
  for (int k = 0; k < count; ++k) {
    if (!marked[k] || first[k] > last[k]) continue;
    int begin = first[k], end = last[k] + 1;
    if (!runs->empty() && begin <= runs->back().second)
      runs->back().second = std::max(runs->back().second, end);
    else
      runs->emplace_back(begin, end);
  }
}

void Fill(uint32_t* out, int pitch, const PixelRect& r, uint32_t value) {
  for (int y = r.y; y < r.y + r.h; ++y) std::fill_n(out + size_t(y) * size_t(pitch) + r.x, r.w, value);
}

}  // namespace

ScalerTap ScalerTapAt(int i, int out_size, int frame_size, int factor) {
  // In units of 1 / (2 * out_size) texels of the upscaled side of size frame_size * factor.
  int64_t size = int64_t(frame_size) * factor;
  int64_t num = (2 * int64_t(i) + 1) * size - out_size;
  int64_t den = 2 * int64_t(out_size);
  int64_t texel = 0, weight = 0;
  if (num > 0) {
    texel = num / den;
    weight = ((num % den) * 256 + den / 2) / den;
    if (weight == 256) {
      ++texel;
      weight = 0;
    }
  }
  if (texel >= size - 1) {
    texel = size - 1;
    weight = 0;
  }
  ScalerTap t{uint16_t(texel / factor), uint16_t((texel + (weight ? 1 : 0)) / factor), uint16_t(weight)};
  if (t.a == t.b) t.weight = 0;
  return t;
}

void FitPictureScaler(PictureScaler* s, int out_w, int out_h, ScalerLanes lanes) {
  s->out_w = out_w;
  s->out_h = out_h;
  s->picture = PictureRect(out_w, out_h);
  UpscaleFactors(s->picture, 0, 0, &s->fx, &s->fy);
  s->columns.resize(size_t(s->picture.w));
  s->rows.resize(size_t(s->picture.h));
  for (int k = 0; k < kFrameWidth; ++k) s->column_first[k] = s->picture.w, s->column_last[k] = -1;
  for (int k = 0; k < kFrameHeight; ++k) s->row_first[k] = s->picture.h, s->row_last[k] = -1;
  auto note = [](int* first, int* last, int k, int i) {
    first[k] = std::min(first[k], i);
    last[k] = std::max(last[k], i);
  };
  for (int x = 0; x < s->picture.w; ++x) {
    ScalerTap t = ScalerTapAt(x, s->picture.w, kFrameWidth, s->fx);
    s->columns[size_t(x)] = t;
    note(s->column_first, s->column_last, t.a, x);
    note(s->column_first, s->column_last, t.b, x);
  }
  for (int y = 0; y < s->picture.h; ++y) {
    ScalerTap t = ScalerTapAt(y, s->picture.h, kFrameHeight, s->fy);
    s->rows[size_t(y)] = t;
    note(s->row_first, s->row_last, t.a, y);
    note(s->row_first, s->row_last, t.b, y);
  }
  s->blended_columns.clear();
  s->blended_lanes.clear();
  for (size_t x = 0; x < s->columns.size(); ++x) {
    if (!s->columns[x].weight) continue;
    s->blended_columns.push_back(uint16_t(x));
    s->blended_lanes.insert(s->blended_lanes.end(), 4, s->columns[x].weight);
  }
  s->lanes = ScalerLanesRun(lanes) ? lanes : ScalerLanes::kPlain;
  s->column_lanes = ColumnLanes{};
  if (s->lanes != ScalerLanes::kPlain)
    FitColumnLanes(&s->column_lanes, ScalerLanesWidth(s->lanes), s->columns.data(), int(s->columns.size()));
  // Rows a whole number of 4 KB apart would share the cache's sets: a column's band, one pixel
  // group a row, would find none of its rows kept.
  s->passed_stride = s->picture.w + kPassedRowPadding;
  s->passed.assign(size_t(s->passed_stride) * kFrameHeight, 0);
  s->passed_whole = false;
}

void DrawPicture(PictureScaler* s, const uint8_t* frame, const uint32_t* colours, uint32_t black,
                 const ScreenChanges* changes, uint32_t* out, int pitch, std::vector<PixelRect>* drawn) {
  const PixelRect& p = s->picture;
  if (!changes || changes->all) {
    // The bars: above and below, then left and right of the picture.
    Fill(out, pitch, PixelRect{0, 0, s->out_w, p.y}, black);
    Fill(out, pitch, PixelRect{0, p.y + p.h, s->out_w, s->out_h - p.y - p.h}, black);
    Fill(out, pitch, PixelRect{0, p.y, p.x, p.h}, black);
    Fill(out, pitch, PixelRect{p.x + p.w, p.y, s->out_w - p.x - p.w, p.h}, black);
    // Rows that no row of the picture reads are left unpassed: nothing reads them later either.
    DrawBlock(s, 0, p.h, 0, p.w, out, pitch, frame, colours);
    s->passed_whole = true;
    drawn->push_back(PixelRect{0, 0, s->out_w, s->out_h});
    return;
  }
  if (!changes->any) return;
  // The kept passes are brought up to date first: a changed row's whole, a changed column's
  // band in every row.
  std::vector<std::pair<int, int>> row_runs, column_runs;
  Runs(changes->rows, s->row_first, s->row_last, kFrameHeight, &row_runs);
  Runs(changes->columns, s->column_first, s->column_last, kFrameWidth, &column_runs);
  if (!s->passed_whole) {  // no whole redraw since the maps were made
    PassRows(s, frame, colours, 0, kFrameHeight, 0, p.w);
    s->passed_whole = true;
  } else {
    for (int y = 0; y < kFrameHeight; ++y)
      if (changes->rows[y]) PassRows(s, frame, colours, y, y + 1, 0, p.w);
    for (auto [begin, end] : column_runs) PassRows(s, frame, colours, 0, kFrameHeight, begin, end);
  }
  for (auto [begin, end] : row_runs) {
    DrawBlock(s, begin, end, 0, p.w, out, pitch);
    drawn->push_back(PixelRect{p.x, p.y + begin, p.w, end - begin});
  }
  for (auto [begin, end] : column_runs) {
    DrawBlock(s, 0, p.h, begin, end, out, pitch);
    drawn->push_back(PixelRect{p.x + begin, p.y, end - begin, p.h});
  }
}
