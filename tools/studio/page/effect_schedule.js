// The order in which an effect changes the pixels of the screen, scaled to a small picture for
// the inspector's animated preview: for each pixel, the fraction of the effect's time at which it
// takes the new picture. The palette fade changes every pixel at once and is drawn as a blend.

export const Effect = Object.freeze({
  Cut: 0, PaletteFade: 1, WipeFromRight: 2, WipeFromLeft: 3, SweepFromBottom: 4, SweepFromTop: 5,
  BoxIn: 6, RandomColumns: 7, RandomRows: 8, RandomRowsAndColumns: 9, Interleave13: 10, Interleave23: 11,
});

// Of the screen's columns, the mixed random effect copies only as many as there are rows.
const kScreenWidth = 320, kScreenHeight = 200;

// A small deterministic generator, so that the preview of a random effect looks the same each time.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The step at which each of n lines is copied, in a random order.
function shuffledSteps(n, next) {
  const order = Array.from({ length: n }, (_, i) => i);
  for (let i = n - 1; i > 0; i--) {
    const j = Math.floor(next() * (i + 1));
    [order[i], order[j]] = [order[j], order[i]];
  }
  const step = new Array(n);
  order.forEach((line, k) => { step[line] = k; });
  return step;
}

// For each pixel of a width x height picture (row by row), the fraction in [0, 1) of the effect at
// which it changes; null for the palette fade. A number that is no effect cuts.
export function effectSchedule(effect, width, height, seed = 1) {
  const n = width * height;
  const at = new Float32Array(n);
  const next = random(seed);
  const each = (f) => { for (let y = 0, i = 0; y < height; y++) for (let x = 0; x < width; x++, i++) at[i] = f(x, y, i); };
  switch (effect) {
    case Effect.PaletteFade: return null;
    case Effect.WipeFromRight: each((x) => (width - 1 - x) / width); break;
    case Effect.WipeFromLeft: each((x) => x / width); break;
    case Effect.SweepFromBottom: each((x, y, i) => (n - 1 - i) / n); break;
    case Effect.SweepFromTop: each((x, y, i) => i / n); break;
    case Effect.BoxIn: {
      const steps = Math.ceil(height / 2);
      each((x, y) => Math.min(y, height - 1 - y, x, width - 1 - x, steps - 1) / steps);
      break;
    }
    case Effect.RandomColumns: {
      const step = shuffledSteps(width, next);
      each((x) => step[x] / width);
      break;
    }
    case Effect.RandomRows: {
      const step = shuffledSteps(height, next);
      each((x, y) => step[y] / height);
      break;
    }
    case Effect.RandomRowsAndColumns: {
      const rows = shuffledSteps(height, next);
      const columns = shuffledSteps(width, next);
      const used = Math.round((width * kScreenHeight) / kScreenWidth);
      each((x, y) => Math.min(rows[y], columns[x] < used ? columns[x] : Infinity) / height);
      break;
    }
    case Effect.Interleave13:
    case Effect.Interleave23: {
      const stride = effect === Effect.Interleave13 ? 13 : 23;
      const positions = Math.floor(n / stride) + 1;
      each((x, y, i) => (stride - 1 - (i % stride) + Math.floor(i / stride) / positions) / stride);
      break;
    }
    default: break;  // the cut: all at once
  }
  return at;
}

// The number of an effect by the name show.toml writes, or by its bare number.
export function effectNumber(effects, name) {
  const found = effects.find((e) => e.name.toLowerCase() === String(name).toLowerCase());
  if (found) return found.number;
  return /^\d+$/.test(String(name)) ? Number(name) : -1;
}
