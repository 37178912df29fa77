// Retrace and tick positions in exact integer arithmetic (128-bit intermediates, no drift).
// Retrace lookups are asked many times between two retraces, so the span of the last one
// found is kept per thread and the division runs once a retrace, not once a poll.
#include "platform/machine_time.h"

#include <limits>

namespace {
using i128 = __int128;

constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
constexpr int64_t kRetraceStartDot = kRetraceFirstLine * kDotsPerLine;
constexpr int64_t kRetraceDots = kRetraceLines * kDotsPerLine;

int64_t CeilDiv(i128 a, i128 b) { return int64_t((a + b - 1) / b); }

// Dots that have fully elapsed by time t.
int64_t DotsAt(int64_t t) { return int64_t(i128(t) * kDotClockHz / kNsPerSecond); }
int64_t DotTimeNs(int64_t dot) { return CeilDiv(i128(dot) * kNsPerSecond, kDotClockHz); }
int64_t StartOf(int64_t k) { return DotTimeNs(k * kDotsPerFrame + kRetraceStartDot); }

int64_t IndexAtUncached(int64_t t) {
  int64_t d = DotsAt(t) - kRetraceStartDot;
  if (d < 0) return -1;
  int64_t k = d / kDotsPerFrame;
  // Rounding of the start time may put t a fraction of a dot before the start of k.
  while (k >= 0 && StartOf(k) > t) --k;
  while (StartOf(k + 1) <= t) ++k;
  return k;
}

// From the start of retrace `index` to the start of the next; index -1 is the time before the first.
struct RetraceSpan {
  int64_t index = -2;  // -2: nothing found yet on this thread
  int64_t start = 0;
  int64_t retrace_end = 0;
  int64_t next_start = 0;
};

RetraceSpan SpanOf(int64_t k) {
  if (k < 0) {
    constexpr int64_t kBefore = std::numeric_limits<int64_t>::min();
    return RetraceSpan{-1, kBefore, kBefore, StartOf(0)};
  }
  return RetraceSpan{k, StartOf(k), DotTimeNs(k * kDotsPerFrame + kRetraceStartDot + kRetraceDots), StartOf(k + 1)};
}

thread_local RetraceSpan t_span;

const RetraceSpan& SpanAt(int64_t t) {
  RetraceSpan& s = t_span;
  if (s.index >= -1 && t >= s.start && t < s.next_start) return s;
  if (s.index >= -1 && t >= s.next_start) {
    RetraceSpan next = SpanOf(s.index + 1);
    if (t < next.next_start) return s = next;
  }
  return s = SpanOf(IndexAtUncached(t));
}
}  // namespace

int64_t RetraceStartNs(int64_t k) { return StartOf(k); }

int64_t RetraceIndexAt(int64_t t) { return SpanAt(t).index; }

bool InRetraceAt(int64_t t) { return t < SpanAt(t).retrace_end; }

int64_t NextRetraceStartAfter(int64_t t) { return SpanAt(t).next_start; }

int64_t TicksElapsedAt(int64_t t) {
  if (t < 0) return 0;
  return int64_t(i128(t) * kPitHz / (i128(kPitDivisor) * kNsPerSecond));
}

int64_t TickTimeNs(int64_t n) { return CeilDiv(i128(n) * kPitDivisor * kNsPerSecond, kPitHz); }

int32_t TicksAtTimeOfDay(int64_t centiseconds) {
  int64_t t = (centiseconds * kPitHz + kPitDivisor * 100 - 1) / (kPitDivisor * 100);
  return int32_t(t % kTicksPerDay);
}
