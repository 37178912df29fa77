// The start-time attribute: the time of day the PC starts at, HH:MM:SS or HH:MM:SS.cc, in the
// form pictavo render --start-time takes.

// Hundredths of a second since midnight, or null for a text that is no such time of day.
export function parseStartTime(text) {
  const m = /^(\d{2}):(\d{2}):(\d{2})(?:\.(\d{2}))?$/.exec(text);
  if (!m) return null;
  const [h, min, s, cc] = [m[1], m[2], m[3], m[4] || '0'].map(Number);
  if (h > 23 || min > 59 || s > 59) return null;
  return ((h * 60 + min) * 60 + s) * 100 + cc;
}
