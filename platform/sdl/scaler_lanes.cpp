// Which vector unit the scaler's loops run on, and the column maps cut into its blocks.
#include "platform/sdl/scaler_lanes.h"

#include <algorithm>

#include "platform/sdl/picture_scaler.h"

// Picks the widest vector unit the processor offers, trying the widest first, and cuts the
// scaler's column taps into blocks as wide as one register. FitColumnLanes takes the smallest
// frame column each block reads as its base and stores the taps relative to it. From the block's
// span and weights it then chooses how the row loops read that block. Those loops index the arrays
// by their own width, so maps cut for one kind do not serve another.
ScalerLanes FastestScalerLanes() {
  if (ScalerLanesRun(ScalerLanes::kAvx512)) return ScalerLanes::kAvx512;
  if (ScalerLanesRun(ScalerLanes::kAvx2)) return ScalerLanes::kAvx2;
  return ScalerLanes::kPlain;
}

bool ScalerLanesRun(ScalerLanes lanes) {
#if defined(__x86_64__)
  switch (lanes) {
    case ScalerLanes::kPlain: return true;
    case ScalerLanes::kAvx2: return __builtin_cpu_supports("avx2");
    // Both features are needed: the blend multiplies in 16-bit lanes (bw), the permutes and
    // gathers work on 32-bit ones (f).
    case ScalerLanes::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return lanes == ScalerLanes::kPlain;
#endif
}

int ScalerLanesWidth(ScalerLanes lanes) {
  switch (lanes) {
    case ScalerLanes::kAvx2: return 8;
    case ScalerLanes::kAvx512: return 16;
    case ScalerLanes::kPlain: break;
  }
  return 1;
}

void FitColumnLanes(ColumnLanes* lanes, int width, const ScalerTap* columns, int count) {
  // Rounds up: 20 columns at width 8 make 3 blocks, or 24 entries, the last 4 of them padding.
  int blocks = (count + width - 1) / width;
  lanes->a.assign(size_t(blocks) * size_t(width), 0);
  lanes->b.assign(size_t(blocks) * size_t(width), 0);
  lanes->weight.assign(size_t(blocks) * size_t(width), 0);
  lanes->base.assign(size_t(blocks), 0);
  lanes->kind.assign(size_t(blocks), ColumnBlockKind::kCopy);
  for (int k = 0; k < blocks; ++k) {
    int first = k * width, end = std::min(count, first + width);
    int base = columns[first].a, last = base;
    bool blends = false;
    for (int x = first; x < end; ++x) {
      base = std::min<int>(base, columns[x].a);
      // b counts even at weight 0, so a block that blends nothing can still become kGather.
      last = std::max<int>(last, std::max(columns[x].a, columns[x].b));
      blends = blends || columns[x].weight != 0;
    }
    lanes->base[size_t(k)] = uint16_t(base);
    // With base 10 and width 8, one load covers columns 10 to 17; a last of 18 needs a gather.
    if (last - base >= width)
      lanes->kind[size_t(k)] = ColumnBlockKind::kGather;
    else if (blends)
      lanes->kind[size_t(k)] = ColumnBlockKind::kBlend;
    for (int x = first; x < end; ++x) {
      lanes->a[size_t(x)] = uint32_t(columns[x].a - base);
      lanes->b[size_t(x)] = uint32_t(columns[x].b - base);
      // Weight 64 becomes 0x00400040, one copy for each 16-bit lane of the pixel.
      lanes->weight[size_t(x)] = uint32_t(columns[x].weight) * 0x10001u;
    }
  }
}
