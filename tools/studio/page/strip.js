// The strip of slide cards in play order: a card per slide with its picture, name, effects and
// duration; a click or the arrow keys select, a card dragged with the pointer moves, and
// pictures dropped from the desktop arrive at the gap where they fall.
import { fieldOf, shownField } from './state.js';
import { gapAt } from './strip_geometry.js';

// The pointer moves this far before a press on a card becomes a drag.
const kDragPixels = 6;
// A card dragged this near an end of the strip scrolls it, this far a frame.
const kScrollZone = 48, kScrollStep = 24;

function newCard() {
  const card = document.createElement('li');
  card.className = 'card';
  card.setAttribute('role', 'option');
  const picture = document.createElement('img');
  picture.alt = '';
  picture.draggable = false;
  const line = (name) => Object.assign(document.createElement('span'), { className: name });
  card.append(picture, line('card-name'), line('card-effects'), line('card-duration'));
  return card;
}

function updateCard(card, i, slide, selected, url, refusals) {
  card.id = `card-${i}`;
  card.dataset.index = String(i);
  card.setAttribute('aria-selected', String(selected));
  const [picture, name, effects, duration] = card.children;
  if (url && picture.getAttribute('src') !== url) picture.src = url;
  if (!url) picture.removeAttribute('src');
  picture.classList.toggle('waiting', !url);
  const label = fieldOf(slide, 'name') || slide.image.replace(/^.*\//, '');
  name.textContent = `${i + 1}. ${label}`;
  effects.textContent = `${shownField(slide, 'in')} → ${shownField(slide, 'out')}`;
  duration.textContent = `${fieldOf(slide, 'duration')} s`;
  card.classList.toggle('refused', refusals.length > 0);
  if (refusals.length) card.title = refusals.join('\n');
  else card.removeAttribute('title');
  card.setAttribute('aria-label', `Slide ${i + 1}: ${label}, ${shownField(slide, 'in')} in, ${shownField(slide, 'out')} out, ` +
                    `${duration.textContent}` + (refusals.length ? `; refused: ${refusals.join('; ')}` : ''));
}

export class Strip {
  #list;
  #events;
  #cards = [];
  #drag = null;  // { from, pointerId, x0, x, moved, raf }

  // events: select(i), move(from, gap), dropFiles(files, gap), remove(i), moveBy(i, delta)
  constructor(list, events) {
    this.#list = list;
    this.#events = events;
    list.addEventListener('pointerdown', (e) => this.#pointerDown(e));
    list.addEventListener('pointermove', (e) => this.#pointerMove(e));
    list.addEventListener('pointerup', (e) => this.#pointerUp(e));
    list.addEventListener('pointercancel', () => this.#endDrag());
    list.addEventListener('keydown', (e) => this.#keyDown(e));
    const zone = list.parentElement;
    zone.addEventListener('dragover', (e) => this.#dragOver(e));
    zone.addEventListener('dragleave', (e) => { if (!zone.contains(e.relatedTarget)) this.#hideMarker(); });
    zone.addEventListener('drop', (e) => this.#dropped(e));
  }

  // Draws the cards of the show; thumbnails(i) gives slide i's picture URL or null, problems(i)
  // its refusals. Cards are kept and updated in place, so that one under the pointer stays.
  render(show, selected, thumbnails, problems) {
    const n = show.slides.length;
    while (this.#cards.length > n) this.#cards.pop().remove();
    while (this.#cards.length < n) this.#cards.push(this.#list.appendChild(newCard()));
    show.slides.forEach((slide, i) => updateCard(this.#cards[i], i, slide, i === selected, thumbnails(i), problems(i)));
    if (selected >= 0 && selected < n) this.#list.setAttribute('aria-activedescendant', `card-${selected}`);
    else this.#list.removeAttribute('aria-activedescendant');
  }

  // The picture of one card, once it is made, without drawing the strip again.
  setThumbnail(i, url) {
    const picture = this.#cards[i]?.querySelector('img');
    if (picture && picture.getAttribute('src') !== url) {
      picture.src = url;
      picture.classList.remove('waiting');
    }
  }

  focusCard(i) {
    this.#cards[i]?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  #cardOf(target) {
    const card = target.closest && target.closest('.card');
    return card && this.#list.contains(card) ? Number(card.dataset.index) : -1;
  }

  #gap(x) {
    return gapAt(this.#cards.map((c) => c.getBoundingClientRect()), x);
  }

  // The gap shows as a bar on the side of a card, which moves no card.
  #showMarker(gap) {
    this.#cards.forEach((card, i) => {
      card.classList.toggle('drop-before', i === gap);
      card.classList.toggle('drop-after', gap === this.#cards.length && i === gap - 1);
    });
  }

  #hideMarker() { this.#showMarker(-1); }

  #pointerDown(e) {
    const i = this.#cardOf(e.target);
    if (i < 0 || e.button !== 0) return;
    this.#events.select(i);
    this.#drag = { from: i, pointerId: e.pointerId, x0: e.clientX, x: e.clientX, moved: false, raf: 0 };
  }

  #pointerMove(e) {
    const d = this.#drag;
    if (!d || e.pointerId !== d.pointerId) return;
    if (!d.moved && Math.abs(e.clientX - d.x0) < kDragPixels) return;
    if (!d.moved) {
      d.moved = true;
      this.#list.setPointerCapture?.(e.pointerId);
      this.#cards[d.from]?.classList.add('dragged');
      d.raf = requestAnimationFrame(() => this.#scrollWhileDragging());
    }
    d.x = e.clientX;
    this.#showMarker(this.#gap(e.clientX));
  }

  // Near an end of the strip, it scrolls on by itself, so that a card reaches any place.
  #scrollWhileDragging() {
    const d = this.#drag;
    if (!d) return;
    const { left, right } = this.#list.getBoundingClientRect();
    const step = d.x < left + kScrollZone ? -kScrollStep : d.x > right - kScrollZone ? kScrollStep : 0;
    if (step) {
      this.#list.scrollLeft += step;
      this.#showMarker(this.#gap(d.x));
    }
    d.raf = requestAnimationFrame(() => this.#scrollWhileDragging());
  }

  #pointerUp(e) {
    const d = this.#drag;
    if (!d || e.pointerId !== d.pointerId) return;
    const gap = d.moved ? this.#gap(e.clientX) : -1;
    this.#endDrag();
    if (gap >= 0) this.#events.move(d.from, gap);
  }

  #endDrag() {
    if (this.#drag) {
      cancelAnimationFrame(this.#drag.raf);
      this.#cards[this.#drag.from]?.classList.remove('dragged');
    }
    this.#drag = null;
    this.#hideMarker();
  }

  #keyDown(e) {
    const selected = Number(this.#list.getAttribute('aria-activedescendant')?.replace('card-', '') ?? -1);
    const n = this.#cards.length;
    if (!n) return;
    const current = selected >= 0 ? selected : 0;
    let handled = true;
    if (e.altKey && e.key === 'ArrowLeft') this.#events.moveBy(current, -1);
    else if (e.altKey && e.key === 'ArrowRight') this.#events.moveBy(current, 1);
    else if (e.key === 'ArrowLeft') this.#events.select(Math.max(0, current - 1));
    else if (e.key === 'ArrowRight') this.#events.select(Math.min(n - 1, current + 1));
    else if (e.key === 'Home') this.#events.select(0);
    else if (e.key === 'End') this.#events.select(n - 1);
    else if (e.key === 'Delete' && selected >= 0) this.#events.remove(selected);
    else handled = false;
    if (handled) e.preventDefault();
  }

  #dragOver(e) {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes('Files')) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    this.#showMarker(this.#gap(e.clientX));
  }

  #dropped(e) {
    if (!e.dataTransfer || !e.dataTransfer.files.length) return;
    e.preventDefault();
    this.#hideMarker();
    this.#events.dropFiles(Array.from(e.dataTransfer.files), this.#gap(e.clientX));
  }
}
