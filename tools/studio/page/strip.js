// The strip of slide cards in play order: a card per slide with its picture, name, effects and
// duration; a click or the arrow keys select, a card dragged with the pointer moves, and
// pictures dropped from the desktop arrive at the gap where they fall.
import { fieldOf } from './state.js';
import { gapAt } from './strip_geometry.js';

// The pointer moves this far before a press on a card becomes a drag.
const kDragPixels = 6;

export class Strip {
  #list;
  #events;
  #cards = [];
  #drag = null;  // { from, pointerId, x0, moved }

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
  // its refusals.
  render(show, selected, thumbnails, problems) {
    this.#list.replaceChildren();
    this.#cards = show.slides.map((slide, i) => {
      const card = document.createElement('li');
      card.className = 'card';
      card.id = `card-${i}`;
      card.dataset.index = String(i);
      card.setAttribute('role', 'option');
      card.setAttribute('aria-selected', String(i === selected));
      const picture = document.createElement('img');
      picture.alt = '';
      picture.draggable = false;
      const url = thumbnails(i);
      if (url) picture.src = url;
      else picture.classList.add('waiting');
      const name = document.createElement('span');
      name.className = 'card-name';
      name.textContent = `${i + 1}. ${fieldOf(slide, 'name') || slide.image.replace(/^.*\//, '')}`;
      const effects = document.createElement('span');
      effects.className = 'card-effects';
      effects.textContent = `${fieldOf(slide, 'in')} → ${fieldOf(slide, 'out')}`;
      const duration = document.createElement('span');
      duration.className = 'card-duration';
      duration.textContent = `${fieldOf(slide, 'duration')} s`;
      card.append(picture, name, effects, duration);
      const refusals = problems(i);
      if (refusals.length) {
        card.classList.add('refused');
        card.title = refusals.join('\n');
      }
      card.setAttribute('aria-label', `Slide ${i + 1}: ${name.textContent.replace(/^\d+\. /, '')}, ` +
                        `${effects.textContent.replace('→', 'to')}, ${duration.textContent}` +
                        (refusals.length ? `; refused: ${refusals.join('; ')}` : ''));
      this.#list.append(card);
      return card;
    });
    if (selected >= 0 && this.#cards[selected]) this.#list.setAttribute('aria-activedescendant', `card-${selected}`);
    else this.#list.removeAttribute('aria-activedescendant');
  }

  // The picture of one card, once it is made, without drawing the strip again.
  setThumbnail(i, url) {
    const picture = this.#cards[i]?.querySelector('img');
    if (picture) {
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
    this.#drag = { from: i, pointerId: e.pointerId, x0: e.clientX, moved: false };
  }

  #pointerMove(e) {
    const d = this.#drag;
    if (!d || e.pointerId !== d.pointerId) return;
    if (!d.moved && Math.abs(e.clientX - d.x0) < kDragPixels) return;
    if (!d.moved) {
      d.moved = true;
      this.#list.setPointerCapture?.(e.pointerId);
      this.#cards[d.from]?.classList.add('dragged');
    }
    this.#showMarker(this.#gap(e.clientX));
  }

  #pointerUp(e) {
    const d = this.#drag;
    if (!d || e.pointerId !== d.pointerId) return;
    const gap = d.moved ? this.#gap(e.clientX) : -1;
    this.#endDrag();
    if (gap >= 0) this.#events.move(d.from, gap);
  }

  #endDrag() {
    if (this.#drag) this.#cards[this.#drag.from]?.classList.remove('dragged');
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
