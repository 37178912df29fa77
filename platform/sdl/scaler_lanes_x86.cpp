// The scaler's loops for x86-64's AVX2 and AVX-512 units, each built for its own target so that the
// rest of the program runs on any x86-64; the callers take them only where ScalerLanesRun says so.
// A channel is blended in a 16-bit lane, the even and odd bytes of each pixel apart: its sum stays
// below 65536, so the lanes give BlendPixels' results exactly.
#include "platform/sdl/scaler_lanes.h"

#if defined(__x86_64__)
#include <immintrin.h>

// Turns frame rows into window pixels, eight or sixteen at a time. The RowColours functions look
// up a colour for each frame byte, the PassRow functions pick and blend two of those colours for
// each window column, and the BlendRows functions mix two finished rows. The PassRow functions
// need ColumnLanes cut for their own width, 8 for AVX2 and 16 for AVX-512. Where a range starts or
// ends inside a block, a lane mask keeps the store within it.
#define PICTAVO_AVX2 __attribute__((target("avx2")))
#define PICTAVO_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace {

// Pixels of a blended with those of b by weight (in both 16-bit halves of each pixel's lane).
PICTAVO_AVX2 inline __m256i Blend8(__m256i a, __m256i b, __m256i weight) {
  // Each 16-bit lane holds one channel byte with eight spare bits above it, room for the product
  // with the weight.
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), high = _mm256_set1_epi32(int(0xFF00FF00u));
  const __m256i half = _mm256_set1_epi16(128);
  // The two weights add up to 256, so weight must lie in 0 to 256. The largest sum is then 255 *
  // 256 + 128 = 65408, which still fits the lane.
  __m256i keep = _mm256_sub_epi16(_mm256_set1_epi16(256), weight);
  __m256i rb = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), keep),
                                _mm256_mullo_epi16(_mm256_and_si256(b, low), weight));
  __m256i ag = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), keep),
                                _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), weight));
  // Adding 128 rounds to nearest: 10 and 20 at weight 64 give 1920 + 1280 + 128 = 3328, and 3328 /
  // 256 = 13.
  rb = _mm256_srli_epi16(_mm256_add_epi16(rb, half), 8);
  // The result already sits in the upper byte of the lane, where these channels belong, so it is
  // masked and not shifted down and back.
  ag = _mm256_and_si256(_mm256_add_epi16(ag, half), high);
  return _mm256_or_si256(rb, ag);
}

// The same arithmetic as Blend8 over sixteen pixels, with the same limit on weight.
PICTAVO_AVX512 inline __m512i Blend16(__m512i a, __m512i b, __m512i weight) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), high = _mm512_set1_epi32(int(0xFF00FF00u));
  const __m512i half = _mm512_set1_epi16(128);
  __m512i keep = _mm512_sub_epi16(_mm512_set1_epi16(256), weight);
  __m512i rb = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(a, low), keep),
                                _mm512_mullo_epi16(_mm512_and_si512(b, low), weight));
  __m512i ag = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(a, 8), keep),
                                _mm512_mullo_epi16(_mm512_srli_epi16(b, 8), weight));
  rb = _mm512_srli_epi16(_mm512_add_epi16(rb, half), 8);
  ag = _mm512_and_si512(_mm512_add_epi16(ag, half), high);
  return _mm512_or_si512(rb, ag);
}

// The lanes of the block of eight columns from x that lie in x0..x1, all ones in each.
PICTAVO_AVX2 inline __m256i Within8(int x, int x0, int x1) {
  __m256i column = _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // The comparison is strictly greater, hence x0 - 1. For x = 8, x0 = 10 and x1 = 14, lanes 2 to 5
  // are set.
  return _mm256_and_si256(_mm256_cmpgt_epi32(column, _mm256_set1_epi32(x0 - 1)),
                          _mm256_cmpgt_epi32(_mm256_set1_epi32(x1), column));
}

// One bit a column, the lowest for column x. For x = 16, x0 = 19 and x1 = 30 the mask is 0xFFF8 &
// 0x3FFF = 0x3FF8, columns 19 to 29. The block must overlap the range, which keeps both shifts
// below 16.
PICTAVO_AVX512 inline __mmask16 Within16(int x, int x0, int x1) {
  uint32_t mask = 0xFFFFu;
  if (x < x0) mask &= 0xFFFFu << (x0 - x);
  if (x + 16 > x1) mask &= 0xFFFFu >> (x + 16 - x1);
  return __mmask16(mask);
}

PICTAVO_AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace

PICTAVO_AVX2 void RowColoursAvx2(const uint8_t* frame_row, const uint32_t* colours, int first, int last,
                                 uint32_t* row_colours) {
  int k = first;
  // last is inclusive, so a block is taken only when all eight of its bytes lie in the range.
  // Columns 0 to 9 make one block and two single lookups, and no frame byte past last is read.
  for (; k + 8 <= last + 1; k += 8) {
    __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame_row + k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row_colours + k),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(colours), bytes, 4));
  }
  for (; k <= last; ++k) row_colours[k] = colours[frame_row[k]];
}

PICTAVO_AVX512 void RowColoursAvx512(const uint8_t* frame_row, const uint32_t* colours, int first, int last,
                                     uint32_t* row_colours) {
  int k = first;
  // The same split in sixteens: 20 pixels make one block and four single lookups.
  for (; k + 16 <= last + 1; k += 16) {
    // The masked forms: GCC takes the plain ones' undefined inputs for uninitialised variables.
    __m512i bytes =
        _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame_row + k)));
    _mm512_storeu_si512(row_colours + k,
                        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, bytes, colours, 4));
  }
  for (; k <= last; ++k) row_colours[k] = colours[frame_row[k]];
}

PICTAVO_AVX2 void PassRowAvx2(const ColumnLanes& lanes, const uint32_t* row_colours, int x0, int x1,
                              uint32_t* out_row) {
  // Blocks are counted from column 0, so the loop starts at the one holding x0, not at x0 itself:
  // x0 = 13 starts at k = 1, x = 8.
  for (int k = x0 / 8, x = k * 8; x < x1; ++k, x += 8) {
    const uint32_t* source = row_colours + lanes.base[size_t(k)];
    __m256i a = Load8(lanes.a.data() + x), pixels = _mm256_setzero_si256();
    __m256i within = Within8(x, x0, x1);
    switch (lanes.kind[size_t(k)]) {
      // The load takes eight colours from the base however few the block uses, which is why
      // row_colours needs padding after its last pixel.
      case ColumnBlockKind::kCopy: pixels = _mm256_permutevar8x32_epi32(Load8(source), a); break;
      case ColumnBlockKind::kBlend: {
        __m256i near = Load8(source);
        // The permute looks at only the low three bits of an index. FitColumnLanes marks a block
        // kBlend only when its a and b offsets are below 8, so none wraps round.
        pixels = Blend8(_mm256_permutevar8x32_epi32(near, a),
                        _mm256_permutevar8x32_epi32(near, Load8(lanes.b.data() + x)), Load8(lanes.weight.data() + x));
        break;
      }
      case ColumnBlockKind::kGather: {
        const int* from = reinterpret_cast<const int*>(source);
        __m256i zero = _mm256_setzero_si256();
        // The offsets may exceed a register here, so each colour is fetched by its own index.
        // Lanes outside the range read no memory and stay zero.
        pixels = Blend8(_mm256_mask_i32gather_epi32(zero, from, a, within, 4),
                        _mm256_mask_i32gather_epi32(zero, from, Load8(lanes.b.data() + x), within, 4),
                        Load8(lanes.weight.data() + x));
        break;
      }
    }
    // Pixels of out_row outside x0..x1 keep their values, so a row can be passed in part.
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out_row + x), within, pixels);
  }
}

PICTAVO_AVX512 void PassRowAvx512(const ColumnLanes& lanes, const uint32_t* row_colours, int x0, int x1,
                                  uint32_t* out_row) {
  // Starts at the block holding x0, as in PassRowAvx2, but the arrays must be cut in sixteens.
  for (int k = x0 / 16, x = k * 16; x < x1; ++k, x += 16) {
    const uint32_t* source = row_colours + lanes.base[size_t(k)];
    __m512i a = _mm512_loadu_si512(lanes.a.data() + x), pixels = _mm512_setzero_si512();
    __mmask16 within = Within16(x, x0, x1);
    switch (lanes.kind[size_t(k)]) {
      case ColumnBlockKind::kCopy:
        // The index comes before the colours here, the reverse of the AVX2 permute.
        pixels = _mm512_maskz_permutexvar_epi32(within, a, _mm512_loadu_si512(source));
        break;
      case ColumnBlockKind::kBlend: {
        __m512i near = _mm512_loadu_si512(source);
        pixels = Blend16(_mm512_maskz_permutexvar_epi32(within, a, near),
                         _mm512_maskz_permutexvar_epi32(within, _mm512_loadu_si512(lanes.b.data() + x), near),
                         _mm512_loadu_si512(lanes.weight.data() + x));
        break;
      }
      case ColumnBlockKind::kGather: {
        __m512i zero = _mm512_setzero_si512();
        // The mask and index come before the address here, unlike in the AVX2 gather.
        pixels = Blend16(_mm512_mask_i32gather_epi32(zero, within, a, source, 4),
                         _mm512_mask_i32gather_epi32(zero, within, _mm512_loadu_si512(lanes.b.data() + x), source, 4),
                         _mm512_loadu_si512(lanes.weight.data() + x));
        break;
      }
    }
    _mm512_mask_storeu_epi32(out_row + x, within, pixels);
  }
}

PICTAVO_AVX2 void BlendRowsAvx2(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n) {
  // One weight serves the whole row, so it is copied into every 16-bit lane as Blend8 expects.
  const __m256i lanes = _mm256_set1_epi16(short(weight));
  int x = 0;
  for (; x + 8 <= n; x += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), Blend8(Load8(a + x), Load8(b + x), lanes));
  if (x == n) return;
  // The block starts at x, so only n cuts it: with n = 21, x is 16 and five lanes are set.
  __m256i within = Within8(x, x, n);
  // Masked loads keep the tail from reading either row past its n pixels.
  __m256i pa = _mm256_maskload_epi32(reinterpret_cast<const int*>(a + x), within);
  __m256i pb = _mm256_maskload_epi32(reinterpret_cast<const int*>(b + x), within);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + x), within, Blend8(pa, pb, lanes));
}

PICTAVO_AVX512 void BlendRowsAvx512(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* dst, int n) {
  const __m512i lanes = _mm512_set1_epi16(short(weight));
  int x = 0;
  for (; x + 16 <= n; x += 16)
    _mm512_storeu_si512(dst + x, Blend16(_mm512_loadu_si512(a + x), _mm512_loadu_si512(b + x), lanes));
  if (x == n) return;
  __mmask16 within = Within16(x, x, n);
  __m512i pa = _mm512_maskz_loadu_epi32(within, a + x);
  __m512i pb = _mm512_maskz_loadu_epi32(within, b + x);
  // The masked store leaves dst beyond n as it was.
  _mm512_mask_storeu_epi32(dst + x, within, Blend16(pa, pb, lanes));
}

#endif
