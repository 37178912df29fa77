// Change tracking of the screen: a copy of the last picture's frame, compared row by row.
#include "platform/screen_changes.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/frame_write_watch.h"

namespace {

// A row with more changed bytes than this is drawn whole; fewer go to their columns, so one
// column of a wipe is one column to draw, not 200 rows.
constexpr int kSparseRowBytes = 16;

struct Tracker {
  bool valid = false;  // last holds a picture
  bool all_marked = true;
  uint8_t last[kFrameBytes];
  ScreenChanges changes;
};

Tracker g_tracker;

// Records the differing bytes that bits marks in the chunk at x, up to one past kSparseRowBytes.
inline void NoteDiffering(uint32_t bits, int x, int* changed, int changed_at[kSparseRowBytes + 1]) {
  for (; bits && *changed <= kSparseRowBytes; bits &= bits - 1) changed_at[(*changed)++] = x + __builtin_ctz(bits);
}

// Each TakeRow compares a row of the frame with the last picture's, a chunk at a time, and
// copies the chunks that differ into it. It returns how many bytes differ, past kSparseRowBytes
// only that it is more, with the first of them in changed_at. The chunks are as wide as the
// processor compares at once: an effect's frame is compared whole at every retrace.
using RowTaker = int (*)(const uint8_t* now, uint8_t* was, int changed_at[kSparseRowBytes + 1]);

#if defined(__x86_64__)
static_assert(kFrameWidth % 32 == 0, "rows are compared 32 bytes at a time");

int TakeRow16(const uint8_t* now, uint8_t* was, int changed_at[kSparseRowBytes + 1]) {
  int changed = 0;
  for (int x = 0; x < kFrameWidth; x += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + x));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(was + x));
    uint32_t bits = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFFu;
    if (!bits) continue;
    std::memcpy(was + x, now + x, 16);
    NoteDiffering(bits, x, &changed, changed_at);
  }
  return changed;
}

__attribute__((target("avx2"))) int TakeRow32(const uint8_t* now, uint8_t* was,
                                              int changed_at[kSparseRowBytes + 1]) {
  int changed = 0;
  for (int x = 0; x < kFrameWidth; x += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(now + x));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(was + x));
    uint32_t bits = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    if (!bits) continue;
    std::memcpy(was + x, now + x, 32);
    NoteDiffering(bits, x, &changed, changed_at);
  }
  return changed;
}

// Chosen before main, perhaps before the run-time's own look at the processor.
RowTaker ChooseRowTaker() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? TakeRow32 : TakeRow16;
}
#else
int TakeRow8(const uint8_t* now, uint8_t* was, int changed_at[kSparseRowBytes + 1]) {
  int changed = 0;
  for (int x = 0; x < kFrameWidth; x += 8) {
    if (std::memcmp(now + x, was + x, 8) == 0) continue;
    uint32_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint32_t(now[x + i] != was[x + i]) << i;
    std::memcpy(was + x, now + x, 8);
    NoteDiffering(bits, x, &changed, changed_at);
  }
  return changed;
}

RowTaker ChooseRowTaker() { return TakeRow8; }
#endif

const RowTaker TakeRow = ChooseRowTaker();

}  // namespace

void ScreenChangesReset() {
  g_tracker.valid = false;
  g_tracker.all_marked = true;
}

void ScreenChangesMarkAll() { g_tracker.all_marked = true; }

bool ScreenChangesPending(const uint8_t* frame) {
  if (g_tracker.all_marked || !g_tracker.valid) return true;
  if (FrameWatchUnchanged()) return false;
  if (std::memcmp(frame, g_tracker.last, kFrameBytes) != 0) return true;
  // Found held: until the program writes again, no look needs to compare.
  FrameWatchArm();
  return false;
}

const ScreenChanges& ScreenChangesTake(const uint8_t* frame) {
  ScreenChanges& c = g_tracker.changes;
  std::memset(&c, 0, sizeof c);
  if (g_tracker.all_marked || !g_tracker.valid) {
    c.any = c.all = true;
    std::memset(c.rows, 1, sizeof c.rows);
    std::memset(c.columns, 1, sizeof c.columns);
  } else if (!FrameWatchUnchanged()) {
    bool sparse_rows[kFrameHeight] = {};
    int column_count = 0, sparse_count = 0;
    for (int y = 0; y < kFrameHeight; ++y) {
      int changed_at[kSparseRowBytes + 1];
      int changed = TakeRow(frame + y * kFrameWidth, g_tracker.last + y * kFrameWidth, changed_at);
      if (changed == 0) continue;
      c.any = true;
      if (changed > kSparseRowBytes) {
        c.rows[y] = true;
        continue;
      }
      sparse_rows[y] = true;
      ++sparse_count;
      for (int k = 0; k < changed; ++k)
        if (!c.columns[changed_at[k]]) {
          c.columns[changed_at[k]] = true;
          ++column_count;
        }
    }
    // A column is drawn down the whole picture: where the sparse rows are fewer than their
    // columns are long (an interleave's edge, a few scattered bytes), the rows cost less.
    if (column_count * kFrameHeight > sparse_count * kFrameWidth) {
      std::memset(c.columns, 0, sizeof c.columns);
      for (int y = 0; y < kFrameHeight; ++y) c.rows[y] = c.rows[y] || sparse_rows[y];
    }
  }
  if (c.all) std::memcpy(g_tracker.last, frame, kFrameBytes);
  g_tracker.valid = true;
  g_tracker.all_marked = false;
  return c;
}

void CopyChangedPixels(const ScreenChanges* changes, const uint8_t* frame, uint8_t* to) {
  if (!changes || changes->all) {
    std::memcpy(to, frame, kFrameBytes);
    return;
  }
  if (!changes->any) return;
  for (int y = 0; y < kFrameHeight; ++y)
    if (changes->rows[y]) std::memcpy(to + y * kFrameWidth, frame + y * kFrameWidth, kFrameWidth);
  for (int x = 0; x < kFrameWidth; ++x)
    if (changes->columns[x])
      for (int i = x; i < kFrameBytes; i += kFrameWidth) to[i] = frame[i];
}

void ScreenChangesMerge(ScreenChanges* into, const ScreenChanges& from) {
  if (!from.any) return;
  into->any = true;
  into->all = into->all || from.all;
  for (int y = 0; y < kFrameHeight; ++y) into->rows[y] = into->rows[y] || from.rows[y];
  for (int x = 0; x < kFrameWidth; ++x) into->columns[x] = into->columns[x] || from.columns[x];
}
