// The show being edited as plain data, in the shape of show.toml's tables, and the edits made
// to it. Every edit returns a new show and leaves the one it was given alone, so that the undo
// history can hold each state as it was.

// What an absent key of a [[slides]] table means, for showing it; the server applies the same.
export const DEFAULTS = Object.freeze({
  name: '', description: '', in: 'Interleave13', out: 'Interleave13', direct: false, duration: 3,
  options: '', fit: 'contain', gravity: 'center', dither: true, keep_indices: false, palette: '',
  form: 'smallest',
});

// Keys whose default value is written by leaving the key out: "gravity" given at all asks for
// fit = "cover", and an empty palette names none.
const kOmittedAtDefault = new Set(['gravity', 'palette', 'form']);

// The slide's value of a field, its default when the key is absent.
export function fieldOf(slide, field) {
  return Object.hasOwn(slide, field) ? slide[field] : DEFAULTS[field];
}

// The field as the show plays it: an extracted slide's effect number that names no effect is
// kept beside the fields, and is its effect.
export function shownField(slide, field) {
  if (field === 'in' && slide.kept && 'in_effect' in slide.kept) return String(slide.kept.in_effect);
  if (field === 'out' && slide.kept && 'out_effect' in slide.kept) return String(slide.kept.out_effect);
  return fieldOf(slide, field);
}

// A slide's name from its picture's file name: the part before the extension, in the
// characters every show's name field holds, as long as the field allows.
export function slideNameFromFile(fileName, capacity = 9) {
  const base = fileName.replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '');
  return base.replace(/[^\x20-\x7e]/g, '').trim().substring(0, capacity).trim();
}

const withSlides = (show, slides) => ({ ...show, slides });

// New slides for pictures stored at the given paths, inserted before index `at`.
export function insertSlides(show, at, images) {
  const index = Math.max(0, Math.min(at, show.slides.length));
  const added = images.map((image) => ({ image, name: slideNameFromFile(image) }));
  return withSlides(show, [...show.slides.slice(0, index), ...added, ...show.slides.slice(index)]);
}

// The slide at `from` moved so that it stands at `to` among the slides afterwards.
export function moveSlide(show, from, to) {
  const n = show.slides.length;
  if (from < 0 || from >= n) return show;
  const target = Math.max(0, Math.min(to, n - 1));
  if (target === from) return show;
  const slides = show.slides.slice();
  const [moved] = slides.splice(from, 1);
  slides.splice(target, 0, moved);
  return withSlides(show, slides);
}

// Where a slide dragged from `from` lands when dropped at gap `gap` (0: before the first card,
// n: after the last): the gaps on both sides of the slide itself leave it where it is.
export function moveTargetOfGap(from, gap) {
  return gap > from ? gap - 1 : gap;
}

export function removeSlide(show, index) {
  if (index < 0 || index >= show.slides.length) return show;
  return withSlides(show, show.slides.filter((_, i) => i !== index));
}

// A copy of the slide right after it; its kept bytes go with it, since they describe it.
export function duplicateSlide(show, index) {
  if (index < 0 || index >= show.slides.length) return show;
  const copy = structuredClone(show.slides[index]);
  return withSlides(show, [...show.slides.slice(0, index + 1), copy, ...show.slides.slice(index + 1)]);
}

// The kept bytes of an extracted show that describe each field beyond what it can say; once the
// field is changed they describe the old value and go.
const kKeptOfField = { name: 'name_field', description: 'description_field', options: 'options_field',
                       in: 'in_effect', out: 'out_effect', direct: 'direct_flag', duration: 'duration_bytes' };

// The slide with one field set; a field whose default is written by leaving it out is removed
// when set to its default.
export function setField(show, index, field, value) {
  const slide = show.slides[index];
  if (!slide) return show;
  const next = { ...slide };
  if (kOmittedAtDefault.has(field) && value === DEFAULTS[field]) delete next[field];
  else next[field] = value;
  const kept = kKeptOfField[field];
  if (next.kept && kept in next.kept && value !== shownField(slide, field)) {
    next.kept = { ...next.kept };
    delete next.kept[kept];
    if (!Object.keys(next.kept).length) delete next.kept;
  }
  return withSlides(show, show.slides.map((s, i) => (i === index ? next : s)));
}

export function setShowName(show, name) {
  return { ...show, name };
}

// The options text with a letter switched on or off; other characters (an extracted show may
// hold any) stay where they are.
export function withOption(options, letter, on) {
  const without = options.split(letter).join('');
  return on ? without + letter : without;
}

// A typed duration as the show.toml value: a number when it reads as one, else the text itself,
// so that the server refuses it with its own message.
export function durationValue(text) {
  const trimmed = text.trim();
  if (/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(trimmed)) return Number(trimmed);
  return trimmed;
}

// The slides that play in one palette with slide i, in show order: those joined by direct
// (the last slide's direct joins it to the first, as the show cycles) and those naming one
// shared palette. Their pictures are converted together.
export function paletteGroup(show, index) {
  const n = show.slides.length;
  const parent = Array.from({ length: n }, (_, i) => i);
  const find = (i) => {
    while (parent[i] !== i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const join = (a, b) => { parent[find(a)] = find(b); };
  const named = new Map();
  show.slides.forEach((s, i) => {
    if (fieldOf(s, 'direct') && n > 1) join(i, (i + 1) % n);
    const palette = fieldOf(s, 'palette');
    if (!palette) return;
    if (named.has(palette)) join(i, named.get(palette));
    else named.set(palette, i);
  });
  const root = find(index);
  return show.slides.map((_, i) => i).filter((i) => find(i) === root);
}

// What the picture of slide i is made from: its thumbnail changes only when this does.
export function pictureKey(show, index) {
  const conversion = (s) => [s.image, fieldOf(s, 'fit'), fieldOf(s, 'gravity'), fieldOf(s, 'dither'),
                             fieldOf(s, 'keep_indices'), s.kept?.palette ?? null, s.kept?.block ?? null];
  const group = paletteGroup(show, index);
  return JSON.stringify([group.indexOf(index), group.map((i) => conversion(show.slides[i]))]);
}

// The request for slide i's thumbnail: the slides of its palette alone, so that neither a
// refusal elsewhere in the show nor the other pictures hold it up.
export function thumbnailRequest(show, index) {
  const group = paletteGroup(show, index);
  return { show: { name: show.name, slides: group.map((i) => show.slides[i]) }, slide: group.indexOf(index) };
}
