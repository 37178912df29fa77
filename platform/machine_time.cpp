// Retrace and tick positions in exact integer arithmetic (128-bit intermediates, no drift).
#include "platform/machine_time.h"

namespace {
using i128 = __int128;

constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr int64_t kRetraceStartDot = kRetraceFirstLine * kDotsPerLine;
constexpr int64_t kRetraceDots = kRetraceLines * kDotsPerLine;

int64_t CeilDiv(i128 a, i128 b) { return int64_t((a + b - 1) / b); }

// Dots that have fully elapsed by time t.
int64_t DotsAt(int64_t t) { return int64_t(i128(t) * kDotClockHz / kNsPerSecond); }
int64_t DotTimeNs(int64_t dot) { return CeilDiv(i128(dot) * kNsPerSecond, kDotClockHz); }
}  // namespace

int64_t RetraceStartNs(int64_t k) { return DotTimeNs(k * kDotsPerFrame + kRetraceStartDot); }

int64_t RetraceIndexAt(int64_t t) {
  int64_t d = DotsAt(t) - kRetraceStartDot;
  if (d < 0) return -1;
  int64_t k = d / kDotsPerFrame;
  // Rounding of the start time may put t a fraction of a dot before the start of k.
  while (k >= 0 && RetraceStartNs(k) > t) --k;
  while (RetraceStartNs(k + 1) <= t) ++k;
  return k;
}

bool InRetraceAt(int64_t t) {
  int64_t k = RetraceIndexAt(t);
  if (k < 0) return false;
  return t < DotTimeNs(k * kDotsPerFrame + kRetraceStartDot + kRetraceDots);
}

int64_t NextRetraceStartAfter(int64_t t) { return RetraceStartNs(RetraceIndexAt(t) + 1); }

int64_t TicksElapsedAt(int64_t t) {
  if (t < 0) return 0;
  return int64_t(i128(t) * kPitHz / (i128(kPitDivisor) * kNsPerSecond));
}

int64_t TickTimeNs(int64_t n) { return CeilDiv(i128(n) * kPitDivisor * kNsPerSecond, kPitHz); }

int32_t TicksAtTimeOfDay(int64_t centiseconds) {
  int64_t t = (centiseconds * kPitHz + kPitDivisor * 100 - 1) / (kPitDivisor * 100);
  return int32_t(t % kTicksPerDay);
}
