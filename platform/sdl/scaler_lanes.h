// The inner loops of the CPU scaler, built once per kind of vector unit and picked at run time:
// the horizontal pass of one frame row across the picture's columns and the blend of two passed
// rows into a window row. The plain build runs anywhere; the AVX2 and AVX-512 builds, on x86-64
// processors that have them, pass a row a block of columns at a time, each block's two source
// pixels picked by a permute from a few neighbouring frame colours (a gather where a block spans
// more of them than a register holds, in windows narrower than the frame).
#pragma once
#include <cstdint>
#include <vector>

enum class ScalerLanes : uint8_t { kPlain, kAvx2, kAvx512 };

// The widest kind this processor runs.
ScalerLanes FastestScalerLanes();
// True when this processor runs the kind (the plain one always).
bool ScalerLanesRun(ScalerLanes lanes);
// Columns of 32-bit pixels in one register of the kind.
int ScalerLanesWidth(ScalerLanes lanes);

// How a block of columns is passed.
enum class ColumnBlockKind : uint8_t {
  kCopy,    // every column sees its a alone: a permute
  kBlend,   // a and b lie within a register's span of frame colours from the block's base
  kGather,  // a and b spread wider than a register: read by a gather
};

// The column maps split into blocks of a register's width, one array per field, padded to whole
// blocks (padding columns read the block's base with weight 0).
struct ColumnLanes {
  std::vector<uint32_t> a, b;         // frame column minus the block's base
  std::vector<uint32_t> weight;       // the column's weight in both 16-bit halves
  std::vector<uint16_t> base;         // per block: the smallest frame column it reads
  std::vector<ColumnBlockKind> kind;  // per block
};

struct ScalerTap;

// Blocks of width columns over the count taps of the picture's columns.
void FitColumnLanes(ColumnLanes* lanes, int width, const ScalerTap* columns, int count);

// Frame colours read past a row's last pixel by a block's whole-register load.
constexpr int kRowColoursPadding = 16;

#if defined(__x86_64__)
// row_colours[k] = colours[frame_row[k]] for first <= k <= last.
void RowColoursAvx2(const uint8_t* frame_row, const uint32_t* colours, int first, int last, uint32_t* row_colours);
void RowColoursAvx512(const uint8_t* frame_row, const uint32_t* colours, int first, int last, uint32_t* row_colours);
// out_row[x] for x0 <= x < x1: the horizontal pass of row_colours (a frame row's colours,
// padded by kRowColoursPadding), through lanes of the kind's width.
void PassRowAvx2(const ColumnLanes& lanes, const uint32_t* row_colours, int x0, int x1, uint32_t* out_row);
void PassRowAvx512(const ColumnLanes& lanes, const uint32_t* row_colours, int x0, int x1, uint32_t* out_row);
// dst[x] = BlendPixels(a[x], b[x], weight) for x in 0..n.
void BlendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n);
void BlendRowsAvx512(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n);
#endif
