// One cycle of the show on a line: where each slide starts and how long it stays, from the
// server's check of the current state, and times as a person reads them.

// Each slide's part of the cycle, in seconds and as fractions of the whole.
export function timelineSegments(starts, seconds) {
  return starts.map((start, i) => {
    const end = i + 1 < starts.length ? starts[i + 1] : seconds;
    const length = Math.max(0, end - start);
    return { index: i, start, length, left: seconds > 0 ? start / seconds : 0,
             width: seconds > 0 ? length / seconds : 0 };
  });
}

// "4.5 s" under a minute, "1:04.5" from one, "1:02:03.0" from an hour, tenths rounded.
export function formatSeconds(seconds) {
  const tenths = Math.round(seconds * 10);
  if (tenths < 600) return `${(tenths / 10).toFixed(1)} s`;
  const secs = ((tenths % 600) / 10).toFixed(1).padStart(4, '0');
  const minutes = Math.floor(tenths / 600);
  if (minutes < 60) return `${minutes}:${secs}`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${secs}`;
}
