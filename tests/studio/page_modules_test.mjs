// The studio page's pure parts in Node (node --test): the edits of the show, undo and redo with
// the saved state, the timeline of a cycle, the order in which each effect's preview changes its
// pixels, requests in parallel and a call put off, the refusals sorted to where they show, the
// drop point on the strip, and the API's token and refusals.
import assert from 'node:assert/strict';
import { mock, test } from 'node:test';

import { Api, headerFileName, Refused } from '../../tools/studio/page/api.js';
import { Effect, effectNumber, effectSchedule } from '../../tools/studio/page/effect_schedule.js';
import { followRender } from '../../tools/studio/page/exporter.js';
import { History } from '../../tools/studio/page/history.js';
import { Playhead, playedSlides } from '../../tools/studio/page/playhead.js';
import { sortRefusals } from '../../tools/studio/page/refusals.js';
import * as edit from '../../tools/studio/page/state.js';
import { gapAt } from '../../tools/studio/page/strip_geometry.js';
import { coalesce, debounce, mapLimited } from '../../tools/studio/page/tasks.js';
import { formatSeconds, timelineSegments } from '../../tools/studio/page/timeline.js';

const show3 = () => ({ name: 'TEST', slides: [{ image: 'a.png' }, { image: 'b.png' }, { image: 'c.png' }] });
const images = (show) => show.slides.map((s) => s.image).join('');

test('edits: slides inserted, moved, removed and copied, and the show they were made from unchanged', () => {
  const before = show3();
  const frozen = JSON.stringify(before);
  // [edit, resulting order]
  for (const [label, make, want] of [
    ['insert before the first', (s) => edit.insertSlides(s, 0, ['x.png', 'y.png']), 'x.pngy.pnga.pngb.pngc.png'],
    ['insert in the middle', (s) => edit.insertSlides(s, 2, ['x.png']), 'a.pngb.pngx.pngc.png'],
    ['insert past the end lands at the end', (s) => edit.insertSlides(s, 9, ['x.png']), 'a.pngb.pngc.pngx.png'],
    ['move the first to the end', (s) => edit.moveSlide(s, 0, 2), 'b.pngc.pnga.png'],
    ['move the last to the front', (s) => edit.moveSlide(s, 2, 0), 'c.pnga.pngb.png'],
    ['move beyond the end stops at the end', (s) => edit.moveSlide(s, 1, 7), 'a.pngc.pngb.png'],
    ['move before the first stops there', (s) => edit.moveSlide(s, 1, -1), 'b.pnga.pngc.png'],
    ['remove the middle', (s) => edit.removeSlide(s, 1), 'a.pngc.png'],
    ['remove one that is not there', (s) => edit.removeSlide(s, 3), 'a.pngb.pngc.png'],
    ['duplicate the last', (s) => edit.duplicateSlide(s, 2), 'a.pngb.pngc.pngc.png'],
  ]) {
    assert.equal(images(make(before)), want, label);
    assert.equal(JSON.stringify(before), frozen, `${label}: the earlier state is untouched`);
  }
  assert.equal(edit.moveSlide(before, 1, 1), before, 'a move onto itself is no change');
});

test('edits: a dragged card dropped at each gap of the strip', () => {
  // The gaps of three cards are 0..3; a card dropped at either gap beside it stays where it is.
  // [from, gap, resulting order]
  for (const [from, gap, want] of [
    [0, 0, 'abc'], [0, 1, 'abc'], [0, 2, 'bac'], [0, 3, 'bca'],
    [2, 0, 'cab'], [2, 1, 'acb'], [2, 2, 'abc'], [2, 3, 'abc'],
    [1, 0, 'bac'], [1, 3, 'acb'],
  ]) {
    const moved = edit.moveSlide(show3(), from, edit.moveTargetOfGap(from, gap));
    assert.equal(moved.slides.map((s) => s.image[0]).join(''), want, `from ${from} to gap ${gap}`);
  }
});

test('edits: fields set, defaults written by leaving the key out where the key itself means something', () => {
  const s = edit.setField(show3(), 1, 'duration', 0.5);
  assert.equal(s.slides[1].duration, 0.5);
  assert.equal(edit.fieldOf(s.slides[0], 'duration'), edit.DEFAULTS.duration, 'an absent key reads as the default');
  const covered = edit.setField(edit.setField(s, 0, 'fit', 'cover'), 0, 'gravity', 'top');
  assert.equal(covered.slides[0].gravity, 'top');
  const centred = edit.setField(covered, 0, 'gravity', edit.DEFAULTS.gravity);
  assert.ok(!('gravity' in centred.slides[0]), 'gravity back at the centre leaves the key out');
  assert.ok(!('palette' in edit.setField(edit.setField(s, 0, 'palette', 'shared:SKY'), 0, 'palette', '').slides[0]));
  assert.equal(edit.setField(s, 0, 'in', edit.DEFAULTS.in).slides[0].in, edit.DEFAULTS.in, 'an effect stays as chosen');
  const kept = { image: 'k.png', kept: { palette: '00'.repeat(768) } };
  const copied = edit.duplicateSlide({ name: 'K', slides: [kept] }, 0);
  copied.slides[1].kept.palette = 'changed';
  assert.equal(kept.kept.palette, '00'.repeat(768), 'a duplicate holds its own copy of the kept bytes');
  assert.equal(edit.setShowName(s, 'SUNSET').name, 'SUNSET');
});

test('edits: the kept bytes of a changed field go with the old value, the others stay', () => {
  const kept = { name_field: '03414243ffffffffffff', in_effect: 14, palette: 'ab'.repeat(768) };
  const s = { name: 'OLD', slides: [{ image: 'a.png', name: 'ABC', kept }] };
  const renamed = edit.setField(s, 0, 'name', 'ABD');
  assert.deepEqual(Object.keys(renamed.slides[0].kept), ['in_effect', 'palette']);
  assert.deepEqual(Object.keys(kept), ['name_field', 'in_effect', 'palette'], 'the earlier state keeps its bytes');
  assert.equal(edit.setField(s, 0, 'name', 'ABC').slides[0].kept, kept, 'the same name again keeps them');
  const both = edit.setField(edit.setField(renamed, 0, 'in', 'Cut'), 0, 'fit', 'cover');
  assert.deepEqual(Object.keys(both.slides[0].kept), ['palette'], 'a picture field leaves the palette bytes');
  const numbered = { name: 'O', slides: [{ image: 'a', kept: { out_effect: 20 } }] };
  assert.equal(edit.shownField(numbered.slides[0], 'out'), '20', 'an effect number beyond the names shows as it plays');
  assert.equal(edit.shownField(numbered.slides[0], 'in'), edit.DEFAULTS.in);
  const bare = edit.setField(numbered, 0, 'out', edit.DEFAULTS.out);
  assert.ok(!('kept' in bare.slides[0]), 'even the default effect replaces it; no kept table is left empty');
});

test('edits: option letters, typed durations and names from file names', () => {
  for (const [options, letter, on, want] of [
    ['', 'F', true, 'F'], ['F', 'X', true, 'FX'], ['FX', 'F', false, 'X'], ['F', 'F', true, 'F'],
    ['Q', 'X', true, 'QX'],  // a letter only an extracted show holds stays
  ]) assert.equal(edit.withOption(options, letter, on), want, `${options} ${letter} ${on}`);
  for (const [text, want] of [
    ['2.5', 2.5], [' 4 ', 4], ['0', 0], ['.5', 0.5], ['1e2', 100], ['-1', -1], ['', ''], ['abc', 'abc'], ['2,5', '2,5'],
  ]) assert.equal(edit.durationValue(text), want, JSON.stringify(text));
  for (const [file, want] of [
    ['pictures/sunset.jpg', 'sunset'], ['Große Aussicht.png', 'Groe Auss'],
    ['a.tar.gz', 'a.tar'], ['noextension', 'noextensi'], ['x/.hidden', ''],
  ]) assert.equal(edit.slideNameFromFile(file), want, file);
});

test('edits: a thumbnail is made again only when what its picture is made from changes', () => {
  const s = show3();
  const key = (show, i) => edit.pictureKey(show, i);
  assert.equal(key(edit.setField(s, 0, 'duration', 9), 0), key(s, 0), 'a duration is not part of the picture');
  assert.equal(key(edit.setField(s, 0, 'name', 'N'), 0), key(s, 0));
  assert.notEqual(key(edit.setField(s, 0, 'fit', 'cover'), 0), key(s, 0));
  assert.notEqual(key(edit.setField(s, 0, 'dither', false), 0), key(s, 0));
  assert.notEqual(key(s, 1), key(s, 0), 'another picture');
  // Slides 0 and 1 share a palette: a change of slide 1's picture changes slide 0's.
  const shared = edit.setField(edit.setField(s, 0, 'palette', 'shared:P'), 1, 'palette', 'shared:P');
  assert.notEqual(key(edit.setField(shared, 1, 'fit', 'stretch'), 0), key(shared, 0));
  assert.equal(key(edit.setField(shared, 2, 'fit', 'stretch'), 0), key(shared, 0), 'slide 2 shares nothing');
});

test('edits: the slides of one palette, joined by direct and by a shared palette, and the thumbnail asked of them', () => {
  const s = { name: 'P', slides: ['a', 'b', 'c', 'd', 'e'].map((x) => ({ image: `${x}.png` })) };
  const direct = (show, i) => edit.setField(show, i, 'direct', true);
  const shared = (show, i, name) => edit.setField(show, i, 'palette', `shared:${name}`);
  // [label, show, slide, its group]
  for (const [label, show, i, want] of [
    ['alone', s, 2, [2]],
    ['direct joins the next slide', direct(s, 1), 2, [1, 2]],
    ['a chain of direct slides', direct(direct(s, 1), 2), 1, [1, 2, 3]],
    ['the last slide\'s direct joins the first', direct(s, 4), 0, [0, 4]],
    ['a shared palette across the show', shared(shared(s, 0, 'X'), 3, 'X'), 3, [0, 3]],
    ['both at once', direct(shared(shared(s, 0, 'X'), 3, 'X'), 3), 4, [0, 3, 4]],
    ['two different palettes stay apart', shared(shared(s, 0, 'X'), 3, 'Y'), 0, [0]],
  ]) {
    assert.deepEqual(edit.paletteGroup(show, i), want, label);
    const request = edit.thumbnailRequest(show, i);
    assert.deepEqual(request.show.slides, want.map((j) => show.slides[j]), `${label}: the group's slides`);
    assert.equal(request.show.slides[request.slide], show.slides[i], `${label}: the slide among them`);
    assert.equal(edit.pictureKey(request.show, request.slide), edit.pictureKey(show, i),
                 `${label}: the thumbnail of the group is the slide's in the whole show`);
  }
  assert.deepEqual(edit.paletteGroup({ name: 'O', slides: [{ image: 'a', direct: true }] }, 0), [0], 'one slide');
  assert.notEqual(edit.pictureKey(direct(s, 1), 2), edit.pictureKey(s, 2), 'joined by direct, its palette changes');
});

test('history: undo and redo walk the states, a change after undo drops what was undone', () => {
  const h = new History('a');
  assert.ok(!h.canUndo && !h.canRedo && !h.dirty);
  h.push('b');
  h.push('c');
  assert.equal(h.undo(), 'b');
  assert.equal(h.undo(), 'a');
  assert.equal(h.undo(), 'a', 'nothing before the first state');
  assert.equal(h.redo(), 'b');
  h.push('d');
  assert.ok(!h.canRedo, 'c is gone');
  assert.equal(h.current, 'd');
  assert.equal(h.push('d'), false, 'the same state again is no change');
  assert.equal(h.undo(), 'b');
});

test('history: unsaved changes against the saved state, through undo, redo and forgetting', () => {
  const h = new History('a');
  h.push('b');
  assert.ok(h.dirty);
  h.markSaved();
  assert.ok(!h.dirty);
  h.undo();
  assert.ok(h.dirty, 'undone past the save');
  h.redo();
  assert.ok(!h.dirty, 'back at the save');
  h.undo();
  h.push('c');
  assert.ok(h.dirty);
  h.undo();
  assert.ok(h.dirty, 'the saved state b was dropped by the change, a is not it');
  const short = new History(0, 3);
  short.markSaved();
  for (let i = 1; i <= 5; i++) short.push(i);
  assert.equal(short.current, 5);
  assert.equal(short.undo(), 4);
  assert.equal(short.undo(), 3);
  assert.equal(short.undo(), 3, 'only three states are kept');
  assert.ok(short.dirty, 'the saved state was forgotten: every state held is unsaved');
});

test('timeline: each slide from its start to the next one, the last to the end of the cycle', () => {
  const segments = timelineSegments([0, 4, 5], 10);
  assert.deepEqual(segments.map((s) => [s.start, s.length, s.left, s.width]),
                   [[0, 4, 0, 0.4], [4, 1, 0.4, 0.1], [5, 5, 0.5, 0.5]]);
  assert.deepEqual(timelineSegments([0], 0).map((s) => [s.left, s.width]), [[0, 0]], 'a cycle of no time');
  for (const [seconds, want] of [
    [0, '0.0 s'], [4.44, '4.4 s'], [59.96, '1:00.0'], [64.5, '1:04.5'], [600, '10:00.0'], [3723, '1:02:03.0'],
  ]) assert.equal(formatSeconds(seconds), want, `${seconds}`);
});

test('effect preview: each effect changes every pixel once, in its own order', () => {
  const w = 16, h = 10;
  const at = (schedule, x, y) => schedule[y * w + x];
  for (const number of Object.values(Effect)) {
    const schedule = effectSchedule(number, w, h);
    if (number === Effect.PaletteFade) {
      assert.equal(schedule, null, 'the fade is a blend');
      continue;
    }
    assert.equal(schedule.length, w * h);
    assert.ok(schedule.every((f) => f >= 0 && f < 1 || f === Infinity), `effect ${number}: within the effect's time`);
    assert.ok(schedule.every((f) => f < 1), `effect ${number}: no pixel is left unchanged`);
  }
  const [cut, right, left, bottom, top, box] = [Effect.Cut, Effect.WipeFromRight, Effect.WipeFromLeft,
    Effect.SweepFromBottom, Effect.SweepFromTop, Effect.BoxIn].map((e) => effectSchedule(e, w, h));
  assert.ok(cut.every((f) => f === 0), 'a cut changes everything at once');
  assert.ok(at(right, w - 1, 5) < at(right, 0, 5) && at(right, 3, 0) === at(right, 3, h - 1));
  assert.ok(at(left, 0, 5) < at(left, w - 1, 5));
  assert.ok(at(bottom, w - 1, h - 1) === 0 && at(bottom, 0, h - 1) < at(bottom, w - 1, 0));
  assert.ok(at(top, 0, 0) === 0 && at(top, w - 1, 0) < at(top, 0, 1));
  assert.ok(at(box, 0, 0) === 0 && at(box, w - 1, h - 1) === 0 && at(box, 8, 5) > at(box, 2, 5));
  const interleaved = effectSchedule(Effect.Interleave13, w, h);
  assert.ok(interleaved[12] < interleaved[11] && interleaved[11] < interleaved[0], 'the last of each 13 first');
  assert.ok(interleaved[12] < interleaved[25], 'then on by 13');
  const columns = effectSchedule(Effect.RandomColumns, w, h);
  assert.equal(new Set(Array.from({ length: w }, (_, x) => at(columns, x, 0))).size, w, 'one column a step');
  assert.ok(Array.from({ length: w }, (_, x) => at(columns, x, 0)).some((f, x) => f !== x / w), 'not in order');
  assert.deepEqual(effectSchedule(Effect.RandomRows, w, h), effectSchedule(Effect.RandomRows, w, h), 'the same each time');
  assert.ok(effectSchedule(99, w, h).every((f) => f === 0), 'a number that is no effect cuts');
});

test('effect preview: effects by the name show.toml writes, in any case, or by number', () => {
  const effects = [{ number: 0, name: 'Cut' }, { number: 10, name: 'Interleave13' }];
  for (const [name, want] of [['Cut', 0], ['interleave13', 10], ['12', 12], ['Nothing', -1]])
    assert.equal(effectNumber(effects, name), want, name);
});

test('tasks: every item once, at most `limit` at a time, results and errors in order', async () => {
  let running = 0, most = 0;
  const results = await mapLimited([5, 1, 4, 2, 3], 2, async (n) => {
    running++;
    most = Math.max(most, running);
    await new Promise((r) => setTimeout(r, n));
    running--;
    if (n === 4) throw new Error('four');
    return n * 10;
  });
  assert.equal(most, 2);
  assert.deepEqual(results.map((r) => r.value ?? r.error.message), [50, 10, 'four', 20, 30]);
  assert.deepEqual(await mapLimited([], 4, async () => 1), []);
});

test('tasks: a debounced call runs once after the last of a burst, flushed or cancelled', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    const calls = [];
    const d = debounce((x) => calls.push(x), 100);
    d(1); d(2);
    mock.timers.tick(99);
    d(3);
    mock.timers.tick(99);
    assert.deepEqual(calls, []);
    mock.timers.tick(1);
    assert.deepEqual(calls, [3], 'once, with the last arguments');
    d(4);
    assert.ok(d.pending());
    d.flush();
    assert.deepEqual(calls, [3, 4]);
    mock.timers.tick(200);
    assert.deepEqual(calls, [3, 4], 'a flushed call does not run again');
    d(5);
    d.cancel();
    mock.timers.tick(200);
    assert.deepEqual(calls, [3, 4]);
    assert.equal(d.flush(), undefined, 'nothing to flush');
  } finally {
    mock.timers.reset();
  }
});

test('tasks: a coalesced call runs at once, and once more after for all calls made meanwhile', async () => {
  let runs = 0, release = null;
  const c = coalesce(async () => {
    runs++;
    await new Promise((resolve) => { release = resolve; });
  });
  const first = c();
  assert.equal(runs, 1, 'at once');
  const second = c(), third = c();
  assert.equal(second, third, 'calls made meanwhile share one run');
  assert.equal(runs, 1);
  release();
  await first;
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(runs, 2, 'the second run begins when the first ends');
  release();
  await second;
  c();
  assert.equal(runs, 3, 'idle again: at once');
  release();
});

test('refusals: beside the field of the selected slide, on the cards, for the show', () => {
  const errors = [
    { slide: 1, field: 'duration', message: 'm1' },
    { slide: 1, field: 'kept.name_field', message: 'm2' },
    { slide: 1, field: null, message: 'm3' },
    { slide: 0, field: 'in', message: 'm4' },
    { slide: null, field: null, message: 'm5' },
    { slide: 1, field: 'duration', message: 'm6' },
  ];
  const r = sortRefusals(errors, 1);
  assert.deepEqual([...r.fields], [['duration', 'm1']], 'the first refusal of a field shows');
  assert.deepEqual(r.slideTop, ['m2', 'm3', 'm6']);
  assert.deepEqual(r.slides.get(0), ['m4']);
  assert.deepEqual(r.slides.get(1), ['m1', 'm2', 'm3', 'm6']);
  assert.deepEqual(r.show, ['m5']);
  assert.equal(sortRefusals(errors, -1).fields.size, 0, 'no slide selected');
});

test('strip: a drop lands in the gap nearest the pointer', () => {
  const cards = [{ left: 0, right: 100 }, { left: 110, right: 210 }, { left: 220, right: 320 }];
  for (const [x, want] of [[-5, 0], [49, 0], [51, 1], [105, 1], [200, 2], [300, 3], [900, 3]])
    assert.equal(gapAt(cards, x), want, `x = ${x}`);
  assert.equal(gapAt([], 50), 0);
});

test('api: the token on every request that changes something, refusals and failures apart', async () => {
  const sent = [];
  const reply = (status, body) => new Response(body, { status });
  const replies = {
    '/api/state': () => reply(200, '{"show":{"name":"A","slides":[]}}'),
    '/api/check': () => reply(422, '{"errors":[{"slide":0,"field":"duration","message":"show.toml: no"}]}'),
    '/api/save': () => reply(403, 'no token in the request\n'),
    '/api/autosave': () => reply(204, null),
    '/api/pictures': () => reply(201, '{"image":"pictures/a-2.jpg"}'),
    '/api/preview': () => reply(422, 'not json'),
  };
  const api = new Api('f00d', async (path, init) => {
    sent.push({ path, init });
    return replies[path]();
  });
  assert.equal((await api.state()).show.name, 'A');
  assert.equal(sent[0].init.headers['X-Pictavo-Token'], undefined, 'a GET carries only the cookie');
  await assert.rejects(api.check({}), (e) => e instanceof Refused && e.errors[0].field === 'duration' &&
                                            e.message === 'show.toml: no');
  assert.equal(sent[1].init.headers['X-Pictavo-Token'], 'f00d');
  assert.equal(sent[1].init.headers['Content-Type'], 'application/json');
  await assert.rejects(api.save({}), (e) => !(e instanceof Refused) && e.message === 'POST /api/save: no token in the request');
  assert.equal(await api.autosave({}), null);
  const file = new File(['x'], 'a.jpg');
  assert.equal(await api.upload(file), 'pictures/a-2.jpg');
  assert.equal(sent[4].init.headers['X-File-Name'], 'a.jpg');
  assert.equal(sent[4].init.body, file, 'the picture goes as it is');
  await assert.rejects(api.preview({}), (e) => !(e instanceof Refused), 'a 422 without errors is a plain failure');
  for (const [name, want] of [['sunset.jpg', 'sunset.jpg'], ['sunset 1.jpg', 'sunset%201.jpg'], ['100%.png', '100%25.png'],
                              ['Größe.png', 'Gr%C3%B6%C3%9Fe.png']])
    assert.equal(headerFileName(name), want);
});

test('export: progress until the done event, and a stream lost on the way', async () => {
  class FakeSource {
    static last = null;
    constructor(url) { this.url = url; this.readyState = 1; this.listeners = {}; this.closed = false; FakeSource.last = this; }
    addEventListener(type, f) { this.listeners[type] = f; }
    close() { this.closed = true; this.readyState = 2; }
    emit(type, data) { this.listeners[type]({ data }); }
  }
  const fractions = [];
  const done = followRender('/api/render/7/events', (f) => fractions.push(f), FakeSource);
  const source = FakeSource.last;
  assert.equal(source.url, '/api/render/7/events');
  source.emit('progress', '{"fraction":0.25}');
  source.emit('progress', 'garbled');
  source.emit('progress', '{"fraction":0.5}');
  source.emit('done', '{"ok":true,"output":"A.mp4"}');
  assert.deepEqual(await done, { ok: true, output: 'A.mp4' });
  assert.deepEqual(fractions, [0.25, 0.5]);
  assert.ok(source.closed);
  const lost = followRender('/x', () => {}, FakeSource);
  FakeSource.last.readyState = 0;
  FakeSource.last.emit('error');
  assert.equal((await lost).ok, false);
});

test('playhead: placed by the player\'s beats, moved by its clock, never past its slide', () => {
  // Three slides: in-effects of 1 s, 0 s (after a direct change) and 1 s; times 2, 3 and 2 s.
  const times = { seconds: 10, starts: [0, 3, 6], shows: [1, 3, 7] };
  const cases = [
    // [part, beats at these machine times, the machine time asked, seconds into the cycle]
    { part: [0, 1, 2], beats: [], ms: 500, at: 0.5, what: 'in the first in-effect' },
    { part: [0, 1, 2], beats: [], ms: 5000, at: 1, what: 'held at the first slide until its beat' },
    { part: [0, 1, 2], beats: [1000], ms: 2500, at: 2.5, what: 'in the first slide' },
    { part: [0, 1, 2], beats: [1000], ms: 9000, at: 3, what: 'held at the end of a late slide' },
    { part: [0, 1, 2], beats: [1000, 3000, 6000], ms: 6500, at: 7.5, what: 'in the last slide' },
    { part: [0, 1, 2], beats: [1000, 3000, 6000, 9000], ms: 9100, at: 1.1, what: 'round again' },
    { part: [1, 2], beats: [], ms: 100, at: 3, what: 'from a slide after a direct change' },
    { part: [1, 2], beats: [0, 3000, 4000], ms: 4200, at: 3.2, what: 'a part cycles over its own slides' },
  ];
  for (const c of cases) {
    const playhead = new Playhead();
    playhead.start(times, c.part, 0);
    for (const ms of c.beats) playhead.beat(ms);
    assert.ok(Math.abs(playhead.at(c.ms) - c.at) < 1e-9, `${c.what}: ${playhead.at(c.ms)}`);
  }
  const playhead = new Playhead();
  playhead.start(times, null, 0);
  assert.equal(playhead.at(100), null, 'a change preview has no playhead');
  playhead.start(times, [0, 1, 2], 0);
  playhead.stop();
  assert.equal(playhead.at(100), null, 'an ended run has none');
  assert.deepEqual(playedSlides(4, {}), [0, 1, 2, 3]);
  assert.deepEqual(playedSlides(4, { from: 2 }), [2, 3]);
  assert.equal(playedSlides(4, { change: 1 }), null);
});
