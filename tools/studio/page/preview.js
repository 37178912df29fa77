// The preview: the show built by the server from the current state, played by the web player
// element; the whole show, from a slide on, or one slide's change into the next. A newer state
// supersedes a build still under way.
import { Refused } from './api.js';
import { formatSeconds, timelineSegments } from './timeline.js';

export class Preview {
  #api;
  #player;
  #status;
  #mode = { kind: 'all' };  // all; from: index; change: index
  #controller = null;
  #playing = null;  // the build being played: { slides, options }

  constructor(api, player, status) {
    this.#api = api;
    this.#player = player;
    this.#status = status;
  }

  get mode() { return this.#mode; }
  // The options of the build the player was last given, and its number of slides.
  get playing() { return this.#playing; }

  setMode(mode) { this.#mode = mode; }

  // Builds the show and starts playing it; the promise settles once the server has built it (the
  // player starts on its own after). A refusal leaves the last preview playing and says why.
  async build(show) {
    this.#controller?.abort();
    const controller = new AbortController();
    this.#controller = controller;
    if (!show.slides.length) {
      this.#status.textContent = 'No slides yet.';
      return;
    }
    const options = {};
    const mode = this.#mode;
    if (mode.kind === 'from' && mode.index < show.slides.length) options.from = mode.index;
    if (mode.kind === 'change' && mode.index + 1 < show.slides.length) options.change = mode.index;
    this.#status.textContent = 'Building the preview…';
    let bytes;
    try {
      bytes = await this.#api.preview(show, options, controller.signal);
    } catch (e) {
      if (controller.signal.aborted || e.name === 'AbortError') return;
      this.#status.textContent = e instanceof Refused ? 'The preview waits until the show is accepted.'
                                                      : `The preview could not be built: ${e.message}`;
      return;
    }
    if (controller.signal.aborted) return;
    this.#playing = { slides: show.slides.length, options };
    this.#play(show.name, bytes, options);
  }

  async #play(name, bytes, options) {
    this.#player.setAttribute('name', name);
    await this.#player.playFile(new File([bytes], `${name}.exe`, { type: 'application/octet-stream' }));
    this.#status.textContent = options.change !== undefined
      ? `Slide ${options.change + 1} into slide ${options.change + 2}`
      : options.from !== undefined ? `From slide ${options.from + 1}` : 'The whole show';
  }
}

// The timeline of one cycle: a segment per slide, as wide as its share of the time; select(i)
// when one is chosen.
export function drawTimeline(list, total, check, show, selected, select) {
  list.replaceChildren();
  if (!check) {
    total.textContent = '';
    return;
  }
  total.textContent = `${formatSeconds(check.seconds)} in all`;
  for (const segment of timelineSegments(check.starts, check.seconds)) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'segment';
    if (segment.index === selected) button.setAttribute('aria-current', 'true');
    item.style.left = `${segment.left * 100}%`;
    item.style.width = `${segment.width * 100}%`;
    const name = show.slides[segment.index]?.name || `Slide ${segment.index + 1}`;
    button.textContent = String(segment.index + 1);
    button.title = `${name}: starts at ${formatSeconds(segment.start)}, ${formatSeconds(segment.length)}`;
    button.setAttribute('aria-label', `Slide ${segment.index + 1}, ${name}, starts at ${formatSeconds(segment.start)}`);
    button.dataset.start = String(segment.start);
    button.addEventListener('click', () => select(segment.index));
    item.append(button);
    list.append(item);
  }
}
