// What an element shows inside its shadow root: the 320 x 200 picture at 4:3 in the middle
// (scaled by whole pixels first, then smoothly, so every pixel keeps its shape), the poster
// before the start, the console's text before and after the show (fitted to the width), the
// prompt and the one-line messages, and the control bar.
import { FRAME_HEIGHT, FRAME_WIDTH, layout, textFontSize } from './layout.js';

const STYLE = `
:host{display:block;position:relative;width:100%;aspect-ratio:4/3;background:#000;color:#aaa;overflow:hidden;
  outline:none;contain:content;user-select:none;-webkit-tap-highlight-color:transparent}
:host(:focus-visible){box-shadow:0 0 0 2px #48f inset}
canvas,img{position:absolute;image-rendering:auto}
.console{position:absolute;inset:0;margin:0;padding:.5em;white-space:pre;font-family:monospace;line-height:1.25;
  color:#aaa;overflow:hidden}
.prompt{position:absolute;inset:0;display:flex;flex-direction:column;align-items:center;justify-content:center;
  gap:1em;color:#ddd;text-align:center;cursor:pointer;font-family:sans-serif}
.prompt span{background:rgba(0,0,0,.6);padding:.3em .6em;border-radius:.3em}
.message{position:absolute;left:0;right:0;bottom:0;padding:.4em;font-family:sans-serif;color:#f88;
  background:rgba(0,0,0,.75);overflow-wrap:anywhere;display:none}
.controls{position:absolute;right:0;bottom:0;display:flex;gap:4px;padding:6px;opacity:0;transition:opacity .2s;z-index:2}
:host(:hover) .controls,.controls.shown{opacity:1}
.controls button{font:13px sans-serif;background:rgba(0,0,0,.7);color:#ddd;border:1px solid #666;border-radius:3px}
[hidden]{display:none!important}`;

function part(tag, className, parent) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  parent.appendChild(e);
  return e;
}

export class Screen {
  #host;
  #frameContext;
  #image;
  #drawPending = false;
  #fitted = '';

  constructor(host, root) {
    this.#host = host;
    part('style', '', root).textContent = STYLE;
    this.poster = part('canvas', 'poster', root);
    this.posterImage = part('img', 'poster', root);
    this.posterImage.alt = '';
    this.screen = part('canvas', 'screen', root);
    this.console = part('pre', 'console', root);
    this.prompt = part('div', 'prompt', root);
    this.promptText = part('span', '', this.prompt);
    this.message = part('div', 'message', root);
    this.controls = part('div', 'controls', root);
    this.playButton = part('button', '', this.controls);
    this.fullscreenButton = part('button', '', this.controls);
    this.playButton.textContent = 'Play';
    this.fullscreenButton.textContent = 'Full screen';
    for (const e of [this.poster, this.posterImage, this.screen, this.console, this.controls]) e.hidden = true;
    this.poster.width = this.screen.width = FRAME_WIDTH;
    this.poster.height = this.screen.height = FRAME_HEIGHT;

    // The presented frame, then the screen canvas: the frame blown up by whole pixels, which the
    // browser scales smoothly to the 4:3 rectangle as it composes the page, off the main thread,
    // so a draw never holds up the player's timers.
    this.frame = document.createElement('canvas');
    this.frame.width = FRAME_WIDTH;
    this.frame.height = FRAME_HEIGHT;
    this.#frameContext = this.frame.getContext('2d');
    this.#image = this.#frameContext.createImageData(FRAME_WIDTH, FRAME_HEIGHT);
    this.drawStats = { draws: 0, ms: 0, worstMs: 0 };
    new ResizeObserver(() => this.#requestDraw()).observe(host);
  }

  #box() {
    const ratio = window.devicePixelRatio || 1;
    return { ratio, box: layout(Math.round(this.#host.clientWidth * ratio), Math.round(this.#host.clientHeight * ratio)) };
  }

  #place(canvas, { ratio, box }) {
    Object.assign(canvas.style, { left: `${box.x / ratio}px`, top: `${box.y / ratio}px`,
                                  width: `${box.w / ratio}px`, height: `${box.h / ratio}px` });
  }

  // Places the pictures and sizes the text, only when the element's size has changed: a style
  // written at every present would have the page laid out again at every frame.
  #fit() {
    const fit = this.#box();
    const key = `${fit.ratio} ${fit.box.x} ${fit.box.y} ${fit.box.w} ${fit.box.h} ${this.#host.clientWidth}`;
    if (key === this.#fitted) return fit;
    this.#fitted = key;
    this.#place(this.screen, fit);
    this.#place(this.poster, fit);
    this.#place(this.posterImage, fit);
    this.console.style.fontSize = `${textFontSize(this.#host.clientWidth)}px`;
    this.prompt.style.fontSize = `${Math.min(20, textFontSize(this.#host.clientWidth, 20, 30))}px`;
    return fit;
  }

  #draw() {
    const began = performance.now();
    this.#drawPending = false;
    const { box } = this.#fit();
    if (this.screen.width !== FRAME_WIDTH * box.fx || this.screen.height !== FRAME_HEIGHT * box.fy) {
      this.screen.width = FRAME_WIDTH * box.fx;
      this.screen.height = FRAME_HEIGHT * box.fy;
    }
    const c = this.screen.getContext('2d');
    c.imageSmoothingEnabled = false;
    c.drawImage(this.frame, 0, 0, this.screen.width, this.screen.height);
    const took = performance.now() - began;
    this.drawStats.draws++;
    this.drawStats.ms += took;
    this.drawStats.worstMs = Math.max(this.drawStats.worstMs, took);
  }

  #requestDraw() {
    if (!this.#drawPending) {
      this.#drawPending = true;
      requestAnimationFrame(() => this.#draw());
    }
  }

  // The picture, or the text screen.
  showGraphics(on) {
    this.screen.hidden = !on;
    this.console.hidden = on;
    if (on) this.hidePoster();
    this.#requestDraw();
  }

  present(rgba) {
    this.#image.data.set(rgba);
    this.#frameContext.putImageData(this.#image, 0, 0);
    this.#requestDraw();
  }

  showPosterPixels(rgba) {
    const c = this.poster.getContext('2d');
    const image = c.createImageData(FRAME_WIDTH, FRAME_HEIGHT);
    image.data.set(rgba);
    c.putImageData(image, 0, 0);
    this.poster.hidden = false;
    this.#requestDraw();
  }

  showPosterImage(url) {
    this.posterImage.src = url;
    this.posterImage.hidden = false;
    this.#requestDraw();
  }

  hidePoster() {
    this.poster.hidden = true;
    this.posterImage.hidden = true;
  }

  setConsole(text) {
    this.console.textContent = text;
  }

  setPrompt(text) {
    this.promptText.textContent = text;
    this.prompt.hidden = !text;
  }

  setMessage(text) {
    this.message.textContent = text;
    this.message.title = text;
    this.message.style.display = text ? 'block' : 'none';
    this.message.style.fontSize = `${textFontSize(this.#host.clientWidth, 16, 48)}px`;
  }
}
