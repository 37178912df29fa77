// The inspector's small animation of an effect: black into the slide's picture for the in-effect,
// the picture into black for the out-effect, in the order the effect changes the screen's pixels,
// over the effect's nominal time, again and again.
import { effectSchedule, Effect } from './effect_schedule.js';

// The picture stays this long between runs of the effect.
const kHoldMs = 700;
// An effect shorter than this (a cut) would not be seen at all.
const kShortestMs = 250;

export class EffectPreview {
  #canvas;
  #context;
  #entering;
  #frames = null;  // { from, to, schedule, ms }
  #start = 0;
  #raf = 0;

  // entering: true for an in-effect (black to the picture), false for an out-effect.
  constructor(canvas, entering) {
    this.#canvas = canvas;
    this.#context = canvas.getContext('2d', { willReadFrequently: true });
    this.#entering = entering;
  }

  // Shows `effect` (its number; seconds its nominal time) on the picture (an image or null).
  show(effect, seconds, picture) {
    const { width, height } = this.#canvas;
    const image = this.#pictureData(picture, width, height);
    const black = new ImageData(width, height);
    for (let i = 3; i < black.data.length; i += 4) black.data[i] = 255;
    const [from, to] = this.#entering ? [black, image] : [image, black];
    this.#frames = { from, to, effect, schedule: effectSchedule(effect, width, height),
                     ms: Math.max(kShortestMs, seconds * 1000) };
    this.#start = performance.now();
    if (!this.#raf) this.#raf = requestAnimationFrame((t) => this.#draw(t));
  }

  stop() {
    cancelAnimationFrame(this.#raf);
    this.#raf = 0;
  }

  #pictureData(picture, width, height) {
    if (picture && picture.complete && picture.naturalWidth) {
      this.#context.drawImage(picture, 0, 0, width, height);
      return this.#context.getImageData(0, 0, width, height);
    }
    // No picture yet: a plain grey card.
    const data = new ImageData(width, height);
    data.data.fill(160);
    return data;
  }

  #draw(now) {
    this.#raf = 0;
    const f = this.#frames;
    if (!f || !this.#canvas.isConnected) return;
    const t = (now - this.#start) % (f.ms + kHoldMs);
    const progress = Math.min(1, t / f.ms);
    const out = new ImageData(f.from.width, f.from.height);
    const a = f.from.data, b = f.to.data, o = out.data;
    if (f.effect === Effect.PaletteFade) {
      for (let i = 0; i < o.length; i++) o[i] = a[i] + (b[i] - a[i]) * progress;
    } else {
      for (let p = 0, i = 0; p < f.schedule.length; p++, i += 4) {
        const source = f.schedule[p] < progress || progress >= 1 ? b : a;
        o[i] = source[i]; o[i + 1] = source[i + 1]; o[i + 2] = source[i + 2]; o[i + 3] = 255;
      }
    }
    this.#context.putImageData(out, 0, 0);
    this.#raf = requestAnimationFrame((t2) => this.#draw(t2));
  }
}
