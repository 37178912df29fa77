// Where the preview's playback stands in one cycle of the show. The player writes its status as
// each slide's own time begins, after the slide's in-effect, and the element tells every write:
// each is a beat that places the playhead at that slide, and the player's machine clock moves
// it on between beats, so it pauses when the player does and never runs ahead of a slide.

export class Playhead {
  #times = null;  // the check's { seconds, starts, shows }
  #part = [];     // the slides the run plays, in order, as numbers of the whole show
  #beat = -1;     // the beats heard since the run started
  #since = 0;     // the machine time of the start or the latest beat, in ms

  // A run of the slides in part from machine time ms; no playhead without times or part.
  start(times, part, ms) {
    this.#times = times && part && part.length && times.shows ? times : null;
    this.#part = part || [];
    this.#beat = -1;
    this.#since = ms;
  }

  beat(ms) {
    if (!this.#times) return;
    this.#beat++;
    this.#since = ms;
  }

  stop() { this.#times = null; }

  // Seconds into the cycle at machine time ms, or null while nothing is placed.
  at(ms) {
    const t = this.#times;
    if (!t) return null;
    const elapsed = Math.max(0, ms - this.#since) / 1000;
    if (this.#beat < 0) {
      const first = this.#part[0];
      return Math.min(t.starts[first] + elapsed, t.shows[first]);
    }
    const slide = this.#part[this.#beat % this.#part.length];
    const end = slide + 1 < t.starts.length ? t.starts[slide + 1] : t.seconds;
    return Math.min(t.shows[slide] + elapsed, end);
  }
}

// The slides a preview of n slides plays for the build's options; null for a change, whose
// times are not the show's.
export function playedSlides(n, options) {
  if (options.change !== undefined) return null;
  const from = options.from ?? 0;
  return Array.from({ length: Math.max(0, n - from) }, (_, i) => from + i);
}
