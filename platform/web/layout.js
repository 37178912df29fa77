// Where the picture and the text go inside an element: the pure geometry, which the Node tests
// check without a browser.

// The presented frame of the 256-colour mode, and the 4:3 screen it fills on a monitor.
export const FRAME_WIDTH = 320, FRAME_HEIGHT = 200;
export const ASPECT_WIDTH = 4, ASPECT_HEIGHT = 3;
// The text screen's width in characters, which the closing notice and messages are fitted to.
export const TEXT_COLUMNS = 80;

// The largest 4:3 rectangle centred in w x h, and the whole-pixel factors of the sharp stage:
// at least the rectangle's size in each direction.
export function layout(w, h) {
  let pw = w, ph = Math.floor(w * ASPECT_HEIGHT / ASPECT_WIDTH);
  if (ph > h) { ph = h; pw = Math.floor(h * ASPECT_WIDTH / ASPECT_HEIGHT); }
  return { x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), w: pw, h: ph,
           fx: Math.max(1, Math.ceil(pw / FRAME_WIDTH)), fy: Math.max(1, Math.ceil(ph / FRAME_HEIGHT)) };
}

// The monospace font size in pixels that fits a text screen's line into width pixels (a
// monospace character is about 0.6 of the font size wide, 0.62 allowed), at most largest.
export function textFontSize(width, largest = 16, columns = TEXT_COLUMNS) {
  const fitting = width / (columns * 0.62);
  return Math.max(1, Math.min(largest, Math.floor(fitting * 10) / 10));
}
