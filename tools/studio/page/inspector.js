// The inspector: every field of the selected slide, each change handed on as (field, value), and
// the server's refusal of a field shown beside it.
import { durationValue, fieldOf, shownField, withOption } from './state.js';
import { EffectPreview } from './effect_preview.js';
import { effectNumber } from './effect_schedule.js';

export class Inspector {
  #form;
  #change;
  #effects = [];
  #slide = null;
  #refusals = new Map();  // field -> its message element
  #previews;

  // change(field, value) for each edit.
  constructor(form, change) {
    this.#form = form;
    this.#change = change;
    this.#previews = { in: new EffectPreview(form.querySelector('#preview-in'), true),
                       out: new EffectPreview(form.querySelector('#preview-out'), false) };
    for (const element of form.querySelectorAll('[data-field]')) {
      const field = element.dataset.field;
      const message = document.createElement('p');
      message.className = 'refusal';
      message.id = `refusal-${field}`;
      message.setAttribute('role', 'alert');
      message.hidden = true;
      (element.closest('.field') || element).append(message);
      const described = element.matches('fieldset') ? element.querySelectorAll('input') : [element];
      for (const input of described) input.setAttribute('aria-describedby', message.id);
      this.#refusals.set(field, message);
      if (element.matches('fieldset')) continue;
      // Text commits when it is left or Enter is pressed; a choice at once.
      element.addEventListener('change', () => this.#edited(element));
    }
    for (const box of form.querySelectorAll('[data-option]'))
      box.addEventListener('change', () => {
        if (this.#slide) this.#change('options', withOption(fieldOf(this.#slide, 'options'), box.dataset.option, box.checked));
      });
    form.addEventListener('submit', (e) => e.preventDefault());
  }

  // The server's lists: effects [{number, name, seconds}], choices {fit, gravity, form}.
  setChoices(effects, choices) {
    this.#effects = effects;
    const fill = (select, values) => select.replaceChildren(...values.map((v) => new Option(v, v)));
    fill(this.#form.querySelector('#f-in'), effects.map((e) => e.name));
    fill(this.#form.querySelector('#f-out'), effects.map((e) => e.name));
    fill(this.#form.querySelector('#f-fit'), choices.fit || []);
    fill(this.#form.querySelector('#f-gravity'), choices.gravity || []);
    fill(this.#form.querySelector('#f-form'), choices.form || []);
  }

  // Shows the slide (null: none); thumbnail is its picture element's URL or null; palettes the
  // shared palettes the show names.
  show(slide, thumbnail, palettes) {
    this.#slide = slide;
    this.#form.hidden = !slide;
    if (!slide) {
      this.#previews.in.stop();
      this.#previews.out.stop();
      this.#animated = '';
      return;
    }
    this.#form.querySelector('#slide-picture').textContent = `Picture: ${slide.image}`;
    for (const element of this.#form.querySelectorAll('[data-field]')) {
      if (element.matches('fieldset')) continue;
      const value = shownField(slide, element.dataset.field);
      if (element.type === 'checkbox') element.checked = !!value;
      else if (element.tagName === 'SELECT') this.#choose(element, String(value));
      else element.value = String(value);
    }
    const options = fieldOf(slide, 'options');
    for (const box of this.#form.querySelectorAll('[data-option]')) box.checked = options.includes(box.dataset.option);
    this.#form.querySelector('#palettes').replaceChildren(...palettes.map((p) => new Option('', p)));
    const kept = slide.kept && Object.keys(slide.kept);
    const keptNote = this.#form.querySelector('#slide-kept');
    keptNote.hidden = !kept || !kept.length;
    if (kept && kept.length) keptNote.textContent = `Kept from the show this slide was extracted from: ${kept.join(', ')}`;
    this.#animate(thumbnail);
  }

  // The refusals: a map of field -> message for this slide, and those of the slide no field shows.
  setRefusals(fields, slideTop) {
    for (const [field, element] of this.#refusals) {
      const message = fields.get(field);
      element.hidden = !message;
      element.textContent = message || '';
      const input = this.#form.querySelector(`[data-field="${field}"]`);
      if (input && !input.matches('fieldset')) input.setAttribute('aria-invalid', String(!!message));
    }
    const top = this.#form.querySelector('#slide-refusal');
    top.hidden = !slideTop.length;
    top.textContent = slideTop.join('\n');
  }

  #choose(select, value) {
    if (![...select.options].some((o) => o.value === value)) select.append(new Option(value, value));
    select.value = value;
  }

  #edited(element) {
    if (!this.#slide) return;
    const field = element.dataset.field;
    let value;
    if (element.type === 'checkbox') value = element.checked;
    else if (field === 'duration') value = durationValue(element.value);
    else value = element.value;
    this.#change(field, value);
  }

  #animated = '';

  // The animations start again only when an effect or the picture changes.
  #animate(thumbnail) {
    const what = `${shownField(this.#slide, 'in')}|${shownField(this.#slide, 'out')}|${thumbnail}`;
    if (what === this.#animated) return;
    this.#animated = what;
    const picture = new Image();
    const run = () => {
      for (const side of ['in', 'out']) {
        const name = shownField(this.#slide, side);
        const number = effectNumber(this.#effects, name);
        const seconds = this.#effects.find((e) => e.number === number)?.seconds ?? 0;
        this.#previews[side].show(number, seconds, picture);
      }
    };
    if (thumbnail) {
      picture.onload = run;
      picture.src = thumbnail;
    }
    run();
  }
}
