// The <pictavo-show> element: one show on a page, loaded when it comes near the viewport,
// started by a click, tap, key, play() or autoplay, paused while out of view or in a hidden
// tab, with its keys only while it has the focus, and its events on the element.
import { ConsoleText } from './console_text.js';
import { FRAME_HEIGHT, FRAME_WIDTH } from './layout.js';
import { isFullscreenKey, keyReachesShow, keyRecord, keysMode, keyStartsShow } from './keys.js';
import { firstSlide, largestShowBytes, nameShow, newPlayer } from './player_module.js';
import { Screen } from './screen.js';
import { ShowRun } from './show_run.js';
import { parseStartTime } from './start_time.js';

// How far outside the viewport an element starts loading its show.
const NEAR_MARGIN = '200px';
// How long the controls stay after a tap on a touch screen.
const CONTROLS_SHOWN_MS = 3000;

const touchScreen = () => window.matchMedia('(hover: none) and (pointer: coarse)').matches;

// What a message calls the show: its URL, or "the show" for one carried in the page itself.
const labelOf = (src) => (src.startsWith('data:') ? 'the show' : src);

function fileNameOf(url) {
  if (url.startsWith('data:')) return '';
  const path = new URL(url, document.baseURI).pathname;
  try { return decodeURIComponent(path.substring(path.lastIndexOf('/') + 1)); } catch { return path; }
}

function playerFailure(e) {
  return `The player could not be loaded (${(e && e.message) || e})` +
         (location.protocol === 'file:' ? '; open the page from a web server, such as python3 -m http.server' : '');
}

export class PictavoShow extends HTMLElement {
  static observedAttributes = ['src', 'poster', 'controls'];

  #screen;
  #console = new ConsoleText();
  #state = 'idle';  // idle, loading, ready, running, ended, error
  #show = null;     // { bytes, fileName } once fetched or given
  #run = null;
  #player = null;   // the instance prepared for the next run
  #loading = null;
  #wanted = false;
  #autoplayed = false;
  #near = false;
  #inView = false;
  #observers = [];
  #controlsTimer = 0;
  #onVisibility = () => this.#updatePause();

  constructor() {
    super();
    this.#screen = new Screen(this, this.attachShadow({ mode: 'open' }));
    this.addEventListener('keydown', (e) => this.#keyDown(e));
    this.addEventListener('click', () => this.#clicked());
    this.addEventListener('pointerup', (e) => { if (e.pointerType === 'touch') this.#showControlsAWhile(); });
    this.#screen.playButton.addEventListener('click', (e) => {
      e.stopPropagation();
      this.#playQuietly(this.#state === 'running');
    });
    this.#screen.fullscreenButton.addEventListener('click', (e) => { e.stopPropagation(); this.#toggleFullscreen(); });
  }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    this.#screen.controls.hidden = !this.hasAttribute('controls');
    this.#observe();
    document.addEventListener('visibilitychange', this.#onVisibility);
    if (this.#state === 'idle') this.#idlePrompt();
  }

  disconnectedCallback() {
    for (const o of this.#observers) o.disconnect();
    this.#observers = [];
    document.removeEventListener('visibilitychange', this.#onVisibility);
    if (this.#run) this.#run.abandon();
    this.#run = null;
    this.#player = null;
    if (this.#state === 'running' || this.#state === 'ready' || this.#state === 'ended') this.#state = 'idle';
  }

  attributeChangedCallback(name, before, after) {
    if (before === after) return;
    if (name === 'controls') this.#screen.controls.hidden = after === null;
    else if (name === 'src' && this.isConnected) this.#reset();
    else if (name === 'poster') this.#showPoster();
  }

  // --- what a page calls ---

  // Starts the show (loading it first if need be); after its end, plays it again. The promise
  // settles when the show starts, or is refused with the element's error.
  play() {
    if (this.#state === 'ended') return this.restart();
    if (this.#state === 'error') return Promise.reject(new Error(this.#screen.message.textContent));
    const started = this.#started();
    if (this.#state !== 'running') {
      this.#wanted = true;
      if (this.#state === 'ready') this.#start();
      else this.#load();
    }
    return started;
  }

  // Stops the show as a key would: the player shows its closing notice and ends.
  stop() {
    if (this.#state === 'running') this.#run.key({ code: 'Escape', shiftKey: false, ctrlKey: false, altKey: false,
                                                    capsLock: false, numLock: false });
  }

  // Powers on a new PC and plays the show from the start; the promise is play()'s.
  restart() {
    if (!this.#show) return this.play();
    const started = this.#started();
    if (this.#run) this.#run.abandon();
    this.#run = null;
    this.#player = null;
    this.#wanted = true;
    this.#state = 'loading';
    this.#loading = this.#prepare().then(() => this.#start(), (e) => this.#fail(e.message || String(e)));
    return started;
  }

  #started() {
    if (this.#state === 'running') return Promise.resolve();
    return new Promise((resolve, reject) => {
      const settle = (e) => {
        this.removeEventListener('pictavo-start', settle);
        this.removeEventListener('pictavo-error', settle);
        if (e.type === 'pictavo-start') resolve();
        else reject(new Error(e.detail.message));
      };
      this.addEventListener('pictavo-start', settle);
      this.addEventListener('pictavo-error', settle);
    });
  }

  // The visitor's and the element's own starts: a failure is drawn in the element already.
  #playQuietly(again = false) {
    (again ? this.restart() : this.play()).catch(() => {});
  }

  // Plays a file the visitor gave (a File or Blob), as the drop page does. A file larger than
  // any show is refused before it is read.
  async playFile(file) {
    if (this.#run) this.#run.abandon();
    this.#run = null;
    this.#player = null;
    this.#state = 'loading';
    this.#wanted = true;
    const fileName = file.name || '';
    this.#loading = (async () => {
      const largest = await largestShowBytes().catch((e) => { throw new Error(playerFailure(e)); });
      if (file.size > largest)
        throw new Error(`${fileName || 'the file'}: not a show file: it is ${file.size} bytes long, longer than the ` +
                        `largest show file (${largest} bytes)`);
      this.#show = { bytes: new Uint8Array(await file.arrayBuffer()), fileName };
      await this.#prepare();
      this.#start();
    })().catch((e) => this.#fail(e.message || String(e)));
    return this.#loading;
  }

  // idle, loading, ready, running, ended or error.
  get state() { return this.#state; }
  // Milliseconds the show's PC has run: it stands still while the element is paused.
  get machineTime() { return this.#run ? this.#run.clock.now() : 0; }
  get paused() { return !!this.#run && this.#run.clock.paused; }
  // Timings of the current run, for benchmarks and tests.
  get stats() { return this.#run ? this.#run.stats : null; }
  get frameCanvas() { return this.#screen.frame; }
  get screenCanvas() { return this.#screen.screen; }
  get consoleText() { return this.#console.text(); }
  get drawStats() { return this.#screen.drawStats; }

  // --- loading ---

  #observe() {
    const near = new IntersectionObserver((entries) => {
      this.#near = entries[entries.length - 1].isIntersecting;
      if (this.#near && this.#state === 'idle') this.#load();
    }, { rootMargin: NEAR_MARGIN });
    const inView = new IntersectionObserver((entries) => {
      this.#inView = entries[entries.length - 1].isIntersecting;
      this.#updatePause();
      this.#maybeAutoplay();
    });
    near.observe(this);
    inView.observe(this);
    this.#observers = [near, inView];
  }

  #reset() {
    if (this.#run) this.#run.abandon();
    this.#run = null;
    this.#player = null;
    this.#show = null;
    this.#state = 'idle';
    this.#autoplayed = false;
    this.#screen.setMessage('');
    this.#screen.showGraphics(false);
    this.#console.clear();
    this.#screen.setConsole('');
    this.#idlePrompt();
    if (this.#near || this.#wanted) this.#load();
  }

  #load() {
    if (this.#state !== 'idle') return this.#loading;
    const src = this.getAttribute('src');
    if (!src) return null;
    this.#state = 'loading';
    this.#loading = (async () => {
      let response;
      try {
        response = await fetch(src);
      } catch (e) {
        throw new Error(`${labelOf(src)}: could not be loaded (${e.message || e})`);
      }
      if (!response.ok) throw new Error(`${labelOf(src)}: could not be loaded (${response.status} ${response.statusText})`);
      this.#show = { bytes: new Uint8Array(await response.arrayBuffer()), fileName: fileNameOf(src) };
      await this.#prepare();
      this.#showPoster();
      this.#state = 'ready';
      if (this.#wanted) this.#start(); else this.#maybeAutoplay();
    })().catch((e) => this.#fail(e.message || String(e)));
    return this.#loading;
  }

  // A new run and its instance of the player, the show checked, named and in its file system.
  async #prepare() {
    const events = { status: (bytes) => this.#status(bytes), end: (code) => this.#ended(run, code) };
    const startTime = this.getAttribute('start-time');
    const centis = startTime === null ? null : parseStartTime(startTime);
    if (startTime !== null && centis === null)
      throw new Error(`start-time: "${startTime}" is not a time of day HH:MM:SS or HH:MM:SS.cc`);
    const run = new ShowRun(this.#screen, events, centis);
    let player;
    try {
      player = await newPlayer(run.hooks, (text) => this.#screen.setConsole(this.#console.print(text)));
    } catch (e) {
      throw new Error(playerFailure(e));
    }
    const { bytes, fileName } = this.#show;
    const named = nameShow(player, bytes, fileName, this.getAttribute('name'));
    if (named.problem) throw new Error(`${fileName || 'the show'}: ${named.problem}`);
    player.FS.writeFile(`${named.name}.exe`, bytes);
    this.#run = run;
    this.#player = player;
    this.showName = named.name;
    if (!this.hasAttribute('poster') && !this.#posterDrawn) {
      const rgba = firstSlide(player, bytes, FRAME_WIDTH * FRAME_HEIGHT * 4);
      if (rgba) this.#screen.showPosterPixels(rgba);
      this.#posterDrawn = true;
    }
  }

  #posterDrawn = false;

  #showPoster() {
    const poster = this.getAttribute('poster');
    if (poster && this.#state !== 'running') this.#screen.showPosterImage(new URL(poster, document.baseURI).href);
  }

  // --- running ---

  #idlePrompt() {
    const mode = keysMode(this.getAttribute('keys'));
    this.#screen.setPrompt(touchScreen() ? 'Tap to start'
                                         : mode === 'none' ? 'Click to start' : 'Click or press a key to start');
  }

  #start() {
    if (this.#state === 'running' || !this.#player) return;
    this.#wanted = false;
    const player = this.#player;
    this.#player = null;
    this.#state = 'running';
    this.#console.clear();
    this.#screen.setConsole('');
    this.#screen.setPrompt('');
    this.#screen.setMessage('');
    this.#run.stats.gesture = this.#run.stats.gesture || performance.now();
    this.#updatePause();
    this.#screen.playButton.textContent = 'Restart';
    this.#dispatch('pictavo-start', { name: this.showName });
    this.#run.start(player);
  }

  #maybeAutoplay() {
    if (this.hasAttribute('autoplay') && !this.#autoplayed && this.#inView && this.#state === 'ready') {
      this.#autoplayed = true;
      this.#start();
    }
  }

  #status(bytes) {
    // The detail is the array of the 16 bytes; detail.bytes names the same array.
    const detail = bytes.slice();
    detail.bytes = detail;
    this.#dispatch('pictavo-status', detail);
    if (window.parent !== window) window.parent.postMessage({ type: 'pictavo-status', bytes }, '*');
  }

  #ended(run, exitCode) {
    if (run !== this.#run) return;
    this.#state = 'ended';
    this.#screen.playButton.textContent = 'Play';
    const message = this.#console.text();
    this.#dispatch('pictavo-end', { exitCode, message });
    if (exitCode !== 0) {
      const lines = message.split('\n').map((l) => l.trim()).filter(Boolean);
      this.#fail(lines[lines.length - 1] || `the player ended with exit code ${exitCode}`, 'ended');
      return;
    }
    if (this.hasAttribute('loop')) this.#playQuietly(true);
    else this.#screen.setPrompt(touchScreen() ? 'Tap to play again' : 'Click to play again');
  }

  #fail(message, state = 'error') {
    this.#state = state;
    this.#screen.setPrompt('');
    this.#screen.setMessage(message);
    this.#dispatch('pictavo-error', { message });
  }

  #dispatch(type, detail) {
    this.dispatchEvent(new CustomEvent(type, { bubbles: true, composed: true, detail }));
  }

  #updatePause() {
    if (!this.#run) return;
    if (!this.#inView || document.hidden) this.#run.clock.pause();
    else this.#run.clock.resume();
  }

  // --- the visitor ---

  #clicked() {
    if (this.#state === 'running') {
      if (touchScreen() && keysMode(this.getAttribute('keys')) === 'any') this.stop();
      return;
    }
    if (this.#state !== 'error') this.#playQuietly();
  }

  #keyDown(e) {
    if (isFullscreenKey(e)) {
      e.preventDefault();
      if (!e.repeat) this.#toggleFullscreen();
      return;
    }
    const mode = keysMode(this.getAttribute('keys'));
    if (this.#state === 'running') {
      if (!keyReachesShow(mode, e)) return;
      e.preventDefault();
      this.#run.key(keyRecord(e));
    } else if (this.#state !== 'error' && keyStartsShow(mode, e)) {
      e.preventDefault();
      if (this.#run) this.#run.stats.gesture = performance.now();
      this.#playQuietly();
    }
  }

  #showControlsAWhile() {
    if (!this.hasAttribute('controls')) return;
    this.#screen.controls.classList.add('shown');
    clearTimeout(this.#controlsTimer);
    this.#controlsTimer = setTimeout(() => this.#screen.controls.classList.remove('shown'), CONTROLS_SHOWN_MS);
  }

  #toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (this.requestFullscreen) this.requestFullscreen().catch(() => {});
  }
}

if (!customElements.get('pictavo-show')) customElements.define('pictavo-show', PictavoShow);
