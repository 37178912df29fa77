// The studio page: loads the show from the server, keeps its states for undo and redo, and ties
// the strip, the inspector and the preview to them; checks, previews and autosaves each change.
import { Api, Refused } from './api.js';
import { followRender } from './exporter.js';
import { History } from './history.js';
import { Playhead, playedSlides } from './playhead.js';
import { Inspector } from './inspector.js';
import { drawTimeline, Preview } from './preview.js';
import { sortRefusals } from './refusals.js';
import * as edit from './state.js';
import { Strip } from './strip.js';
import { coalesce, debounce, mapLimited } from './tasks.js';

// Uploads at once: enough to keep the server's disk and cores busy.
const kParallelRequests = Math.max(2, Math.min(8, navigator.hardwareConcurrency || 4));
// Thumbnails kept for pictures as they were before changes, so that undo shows them at once.
const kKeptThumbnails = 400;
// The unsaved state is written to the autosave file this long after the last change.
const kAutosaveDelayMs = 800;

const $ = (id) => document.getElementById(id);

const token = [...document.querySelectorAll('meta[name="pictavo-token"]')].map((m) => m.content).find(Boolean) || '';
const api = new Api(token);
const studio = {
  history: null,
  selected: -1,
  limits: { slides: 70, upload_bytes: 256 * 1024 * 1024 },
  refusals: sortRefusals([], -1),
  lastErrors: [],              // the latest check's refusals
  check: null,                 // the last accepted check: { seconds, starts }
  thumbnails: new Map(),       // picture key -> object URL
  thumbnailsWanted: new Set(), // picture keys asked for
  autosaved: false,            // an autosave file of this session's state exists
  savedFiles: null,            // what the last save wrote
  saveRefusal: '',             // why the last save was refused, shown beside the show's name
  restorePending: false,       // an earlier session's autosave waits for an answer
};

const preview = new Preview(api, $('player'), $('preview-state'));
const playhead = new Playhead();
const strip = new Strip($('cards'), {
  select: (i) => select(i),
  move: (from, gap) => moveTo(from, edit.moveTargetOfGap(from, gap)),
  moveBy: (i, delta) => moveTo(i, i + delta),
  remove: (i) => removeAt(i),
  dropFiles: (files, gap) => addPictures(files, gap),
});
const inspector = new Inspector($('fields'), (field, value) => {
  if (studio.selected >= 0) apply(edit.setField(current(), studio.selected, field, value));
});

const current = () => studio.history.current;

function say(text) {
  $('messages').textContent = text;
}

// --- changes ---

function apply(show, selected = studio.selected) {
  if (!studio.history.push(show)) return;
  studio.selected = Math.min(selected, show.slides.length - 1);
  changed();
}

function changed() {
  checkSoon();
  render();
  autosaveSoon();
}

function select(i) {
  if (i === studio.selected) return;
  studio.selected = i;
  studio.refusals = sortRefusals(studio.lastErrors, i);
  render();
  strip.focusCard(i);
}

function moveTo(from, to) {
  const show = edit.moveSlide(current(), from, to);
  if (show !== current()) apply(show, Math.max(0, Math.min(to, show.slides.length - 1)));
}

function removeAt(i) {
  if (i < 0 || i >= current().slides.length) return;
  apply(edit.removeSlide(current(), i), Math.min(i, current().slides.length - 2));
}

function undo() {
  studio.history.undo();
  studio.selected = Math.min(studio.selected, current().slides.length - 1);
  changed();
}

function redo() {
  studio.history.redo();
  studio.selected = Math.min(Math.max(studio.selected, 0), current().slides.length - 1);
  changed();
}

// --- drawing ---

function render() {
  const show = current();
  const slide = show.slides[studio.selected] || null;
  $('show-name').value = show.name;
  strip.render(show, studio.selected, (i) => studio.thumbnails.get(edit.pictureKey(show, i)) || null,
               (i) => studio.refusals.slides.get(i) || []);
  $('no-slide').hidden = !!slide;
  inspector.show(slide, slide ? studio.thumbnails.get(edit.pictureKey(show, studio.selected)) || null : null,
                 palettesOf(show));
  inspector.setRefusals(studio.refusals.fields, studio.refusals.slideTop);
  const showRefusal = $('show-name-error');
  const showMessages = [...studio.refusals.show, ...(studio.saveRefusal ? [studio.saveRefusal] : [])];
  showRefusal.hidden = !showMessages.length;
  showRefusal.textContent = showMessages.join('\n');
  $('show-name').setAttribute('aria-invalid', String(!showRefusal.hidden));
  drawTimeline($('timeline'), $('timeline-total'), studio.check, show, studio.selected, select);
  updateButtons();
  askForThumbnails();
}

const palettesOf = (show) => [...new Set(show.slides.map((s) => edit.fieldOf(s, 'palette')).filter(Boolean))];

function updateButtons() {
  const n = current().slides.length, i = studio.selected;
  $('undo').disabled = !studio.history.canUndo;
  $('redo').disabled = !studio.history.canRedo;
  $('move-left').disabled = i <= 0;
  $('move-right').disabled = i < 0 || i >= n - 1;
  $('duplicate').disabled = i < 0 || n >= studio.limits.slides;
  $('delete').disabled = i < 0;
  $('play-from').disabled = i < 0;
  $('play-change').disabled = i < 0 || i >= n - 1;
  $('save-state').textContent = studio.history.dirty ? 'Unsaved changes'
                                : studio.savedFiles ? `Saved ${studio.savedFiles.join(', ')}` : 'Saved';
}

// --- the server's checks, thumbnails and preview ---

// A change is checked and previewed at once; changes that come meanwhile are taken together after.
const checkSoon = coalesce(() => checkAndPreview());
let checkNumber = 0;

async function checkAndPreview() {
  const show = current();
  const number = ++checkNumber;
  // A show of no slides is nothing to check yet: the strip says what to do.
  if (!show.slides.length) {
    studio.check = null;
    studio.lastErrors = [];
    studio.refusals = sortRefusals([], -1);
    await preview.build(show);
    render();
    return;
  }
  const previewed = preview.build(show);
  let errors = [];
  try {
    studio.check = await api.check(show);
  } catch (e) {
    if (!(e instanceof Refused)) {
      say(`The show could not be checked: ${e.message}`);
      return;
    }
    errors = e.errors;
  }
  if (number !== checkNumber) return;
  studio.lastErrors = errors;
  studio.refusals = sortRefusals(errors, studio.selected);
  render();
  await previewed;
}

function askForThumbnails() {
  const show = current();
  const wanted = [];
  show.slides.forEach((_, i) => {
    const key = edit.pictureKey(show, i);
    if (!studio.thumbnails.has(key) && !studio.thumbnailsWanted.has(key)) {
      studio.thumbnailsWanted.add(key);
      wanted.push({ key, i });
    }
  });
  if (!wanted.length) return;
  // Asked at once, beside the preview: the server converts every new picture once, on all of its
  // cores, and answers them together before the player starts taking the page's time.
  const forget = (key) => studio.thumbnailsWanted.delete(key);
  api.thumbnails(wanted.map(({ i }) => edit.thumbnailRequest(show, i))).then((answers) => {
    answers.forEach((answer, k) => {
      const { key } = wanted[k];
      // A refusal is asked again once the show changes: it shows beside its field meanwhile.
      if (answer instanceof Refused) return forget(key);
      keepThumbnail(key, answer);
      placeThumbnail(key, answer);
    });
  }, () => wanted.forEach(({ key }) => forget(key)));
}

// The oldest thumbnails beyond the limit are let go; a card that shows one keeps its picture.
function keepThumbnail(key, url) {
  studio.thumbnails.set(key, url);
  for (const [old, oldUrl] of studio.thumbnails) {
    if (studio.thumbnails.size <= kKeptThumbnails) break;
    studio.thumbnails.delete(old);
    studio.thumbnailsWanted.delete(old);
    if (oldUrl.startsWith('blob:')) URL.revokeObjectURL(oldUrl);
  }
}

function placeThumbnail(key, url) {
  const show = current();
  show.slides.forEach((_, i) => {
    if (edit.pictureKey(show, i) !== key) return;
    strip.setThumbnail(i, url);
    if (i === studio.selected) inspector.show(show.slides[i], url, palettesOf(show));
  });
}

// --- pictures ---

async function addPictures(files, gap) {
  const room = studio.limits.slides - current().slides.length;
  const taken = files.slice(0, Math.max(0, room));
  const notes = [];
  if (taken.length < files.length)
    notes.push(`A show holds at most ${studio.limits.slides} slides: ${files.length - taken.length} of the pictures were not added.`);
  const fitting = taken.filter((f) => {
    if (f.size <= studio.limits.upload_bytes) return true;
    notes.push(`${f.name}: larger than the largest picture the studio takes (${studio.limits.upload_bytes} bytes)`);
    return false;
  });
  $('strip-state').textContent = fitting.length ? `Adding ${fitting.length} picture${fitting.length > 1 ? 's' : ''}…` : '';
  const results = await mapLimited(fitting, kParallelRequests, (file) => api.upload(file));
  const images = [];
  results.forEach((r, k) => {
    if (r.error) notes.push(r.error instanceof Refused ? r.error.message : `${fitting[k].name}: ${r.error.message}`);
    else images.push(r.value);
  });
  $('strip-state').textContent = images.length ? `Added ${images.length} picture${images.length > 1 ? 's' : ''}.` : '';
  say(notes.join('\n'));
  if (images.length) apply(edit.insertSlides(current(), gap, images), gap);
}

function insertionPoint() {
  return studio.selected >= 0 ? studio.selected + 1 : current().slides.length;
}

// --- saving ---

const autosaveSoon = debounce(() => autosave(), kAutosaveDelayMs);

async function autosave() {
  if (studio.restorePending) return;
  try {
    if (studio.history.dirty) {
      await api.autosave(current());
      studio.autosaved = true;
    } else if (studio.autosaved) {
      await api.discardAutosave();
      studio.autosaved = false;
    }
  } catch (e) {
    say(`The unsaved changes could not be kept aside: ${e.message}`);
  }
}

async function save() {
  const show = current();
  autosaveSoon.cancel();
  studio.savedFiles = null;
  $('save-state').textContent = 'Saving…';
  try {
    const { files } = await api.save(show);
    if (current() === show) studio.history.markSaved();
    studio.autosaved = false;
    studio.savedFiles = files;
    studio.saveRefusal = '';
    say('');
    render();
    if (studio.history.dirty) autosaveSoon();
    updateButtons();
    return true;
  } catch (e) {
    // A file of the show's name that the studio may not replace is told beside the name.
    const named = e instanceof Refused ? e.errors.find((r) => r.slide == null && r.field === 'name') : null;
    studio.saveRefusal = named ? named.message : '';
    say(named ? '' : `Not saved: ${e.message}`);
    render();
    return false;
  }
}

async function exportShow() {
  const format = $('export-format').value;
  if (studio.history.dirty && !(await save())) return;
  const bar = $('export-progress'), state = $('export-state');
  $('export').disabled = true;
  bar.hidden = false;
  bar.value = 0;
  try {
    const { job, output } = await api.render(format);
    state.textContent = `Rendering ${output}…`;
    const done = await followRender(`/api/render/${encodeURIComponent(job)}/events`, (f) => { bar.value = f; });
    state.textContent = done.ok ? `Exported ${done.output}` : `Export failed: ${done.message}`;
    if (done.ok) bar.value = 1;
  } catch (e) {
    state.textContent = `Export failed: ${e.message}`;
  } finally {
    $('export').disabled = false;
  }
}

// --- restoring an earlier session ---

function offerRestore(autosaved) {
  studio.restorePending = true;
  $('restore').hidden = false;
  $('restore-yes').onclick = () => {
    closeRestore();
    apply(autosaved, autosaved.slides.length ? 0 : -1);
  };
  $('restore-no').onclick = async () => {
    closeRestore();
    await api.discardAutosave().catch((e) => say(`The earlier changes could not be discarded: ${e.message}`));
  };
  $('restore-yes').focus();
}

function closeRestore() {
  studio.restorePending = false;
  $('restore').hidden = true;
  autosaveSoon();
}

// --- the keyboard and the buttons ---

// A text field whose typing is not yet committed keeps the browser's own undo of that typing.
function typingUncommitted() {
  const element = document.activeElement;
  if (!element || element.tagName !== 'INPUT' || element.type === 'checkbox' || element.type === 'file') return false;
  const field = element.dataset.field;
  const slide = current().slides[studio.selected];
  const committed = element.id === 'show-name' ? current().name : slide && field ? String(edit.fieldOf(slide, field)) : '';
  return element.value !== committed;
}

function keyDown(e) {
  const mod = e.ctrlKey || e.metaKey;
  if (!mod || e.altKey) return;
  const key = e.key.toLowerCase();
  if (key === 's') {
    e.preventDefault();
    // What is typed in a field is part of what is saved.
    if (typingUncommitted()) document.activeElement.dispatchEvent(new Event('change', { bubbles: true }));
    save();
  } else if (key === 'z' && !typingUncommitted()) {
    e.preventDefault();
    if (e.shiftKey) redo(); else undo();
  } else if (key === 'y' && !typingUncommitted()) {
    e.preventDefault();
    redo();
  }
}

function wireControls() {
  document.addEventListener('keydown', keyDown);
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('save').addEventListener('click', save);
  $('export').addEventListener('click', exportShow);
  $('move-left').addEventListener('click', () => moveTo(studio.selected, studio.selected - 1));
  $('move-right').addEventListener('click', () => moveTo(studio.selected, studio.selected + 1));
  $('duplicate').addEventListener('click', () => apply(edit.duplicateSlide(current(), studio.selected), studio.selected + 1));
  $('delete').addEventListener('click', () => removeAt(studio.selected));
  $('show-name').addEventListener('change', (e) => {
    studio.saveRefusal = '';
    apply(edit.setShowName(current(), e.target.value));
  });
  $('add-pictures').addEventListener('change', async (e) => {
    const files = Array.from(e.target.files);
    e.target.value = '';
    await addPictures(files, insertionPoint());
  });
  const play = (mode) => {
    preview.setMode(mode);
    checkSoon();
  };
  $('play-all').addEventListener('click', () => play({ kind: 'all' }));
  $('play-from').addEventListener('click', () => play({ kind: 'from', index: studio.selected }));
  $('play-change').addEventListener('click', () => play({ kind: 'change', index: studio.selected }));
  // Pictures dropped anywhere else would make the browser open them in place of the studio.
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    if (e.defaultPrevented) return;  // the strip took it
    e.preventDefault();
    if (e.dataTransfer?.files.length) addPictures(Array.from(e.dataTransfer.files), insertionPoint());
  });
  window.addEventListener('beforeunload', (e) => {
    if (!studio.history.dirty && !typingUncommitted()) return;
    e.preventDefault();
    e.returnValue = '';
  });
}

// The playhead follows the player: placed at each run's start and at each slide's beat, drawn
// at every frame from the player's machine clock.
function followPlayback() {
  const player = $('player'), mark = $('playhead');
  player.addEventListener('pictavo-start', () => {
    const playing = preview.playing;
    playhead.start(studio.check, playing && playedSlides(playing.slides, playing.options), player.machineTime);
  });
  player.addEventListener('pictavo-status', () => playhead.beat(player.machineTime));
  player.addEventListener('pictavo-end', () => playhead.stop());
  const draw = () => {
    const at = playhead.at(player.machineTime);
    const seconds = studio.check?.seconds;
    mark.hidden = at === null || !(seconds > 0);
    if (!mark.hidden) mark.style.left = `${(at / seconds) * 100}%`;
    requestAnimationFrame(draw);
  };
  requestAnimationFrame(draw);
}

async function start() {
  // While this stream is open the studio knows a page is using it.
  const alive = new EventSource('/api/alive');
  alive.addEventListener('error', () => say('The studio is not answering: start pictavo studio again to go on ' +
                                            '(changes not saved are kept in show.toml~).'));
  alive.addEventListener('open', () => { if ($('messages').textContent.startsWith('The studio is not')) say(''); });
  let state;
  try {
    state = await api.state();
  } catch (e) {
    say(`The studio could not be reached: ${e.message}`);
    return;
  }
  studio.limits = { ...studio.limits, ...state.limits };
  inspector.setChoices(state.effects, state.choices);
  studio.history = new History(state.show);
  studio.history.markSaved();
  studio.selected = state.show.slides.length ? 0 : -1;
  document.title = `${state.show.name} – Pictavo Studio`;
  // The controls work on the show, so they come alive once it is here.
  wireControls();
  followPlayback();
  changed();
  if (state.autosave) offerRestore(state.autosave);
  document.body.dataset.ready = 'true';
}

start();
