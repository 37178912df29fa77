// The page script's pure parts in Node (node --test): the 4:3 layout and the text fitted to a
// width, which keys reach a show under each keys setting, the start-time attribute, the text
// screen, and the machine clock that stands still while an element is paused.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ConsoleText } from '../../platform/web/console_text.js';
import { keyReachesShow, keysMode, keyStartsShow } from '../../platform/web/keys.js';
import { layout, textFontSize } from '../../platform/web/layout.js';
import { MachineClock } from '../../platform/web/machine_clock.js';
import { parseStartTime } from '../../platform/web/start_time.js';

test('layout: the largest centred 4:3 box and whole-pixel factors of at least its size', () => {
  for (const [w, h, want] of [
    [640, 480, { x: 0, y: 0, w: 640, h: 480, fx: 2, fy: 3 }],   // exactly 4:3
    [1000, 480, { x: 180, y: 0, w: 640, h: 480, fx: 2, fy: 3 }], // bars left and right
    [320, 568, { x: 0, y: 164, w: 320, h: 240, fx: 1, fy: 2 }],  // a phone upright: bars above and below
    [100, 50, { x: 17, y: 0, w: 66, h: 50, fx: 1, fy: 1 }],      // smaller than the frame: never below 1
  ]) assert.deepEqual(layout(w, h), want, `${w} x ${h}`);
});

test('textFontSize: 80 columns fit the width, up to the largest size', () => {
  assert.equal(textFontSize(1920), 16);
  const phone = textFontSize(320);
  assert.ok(phone < 16 && phone * 0.62 * 80 <= 320, `${phone}`);
  assert.equal(textFontSize(0), 1, 'never 0');
  assert.equal(textFontSize(400, 20, 30), 20);
});

test('keys: what reaches a running show and what starts one, under each setting', () => {
  const key = (code, more = {}) => ({ code, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...more });
  // [setting, key, reaches the show, starts it]
  for (const [mode, e, reaches, starts] of [
    ['any', key('KeyQ'), true, true],
    ['any', key('Escape'), true, true],
    ['any', key('Tab'), false, false],          // Tab moves the focus on
    ['any', key('ShiftLeft'), false, false],    // a modifier alone is no key press
    ['any', key('F11'), false, false],          // full screen
    ['any', key('Enter', { altKey: true }), false, false],
    ['any', key('KeyC', { ctrlKey: true }), true, false],
    ['any', key('KeyC', { metaKey: true }), false, false],
    ['escape', key('KeyA'), false, true],
    ['escape', key('Escape'), true, true],
    ['escape', key('Tab'), false, false],
    ['none', key('Escape'), false, false],
    ['none', key('KeyA'), false, false],
  ]) {
    assert.equal(keyReachesShow(mode, e), reaches, `${mode} ${JSON.stringify(e)} reaches`);
    assert.equal(keyStartsShow(mode, e), starts, `${mode} ${JSON.stringify(e)} starts`);
  }
  assert.deepEqual([null, '', 'any', 'ESCAPE', 'escape', 'none'].map(keysMode), ['any', 'any', 'any', 'any', 'escape', 'none']);
});

test('parseStartTime: HH:MM:SS and HH:MM:SS.cc in hundredths since midnight, anything else refused', () => {
  for (const [text, want] of [['00:00:00', 0], ['12:34:56', 4529600], ['23:59:59.99', 8639999], ['07:00:00.05', 2520005]])
    assert.equal(parseStartTime(text), want, text);
  for (const text of ['24:00:00', '12:60:00', '12:00:60', '1:2:3', '12:00', '12:00:00.5', '12:00:00.123', '+1:00:00',
                      ' 12:00:00', '12:00:00 ', ''])
    assert.equal(parseStartTime(text), null, JSON.stringify(text));
});

test('ConsoleText: a clear-screen starts afresh, colour sequences are dropped', () => {
  const c = new ConsoleText();
  c.print('one');
  assert.equal(c.print('\x1b[1;33mtwo\x1b[0m'), 'one\ntwo');
  assert.equal(c.print('gone\x1b[2Jthree'), 'three');
  c.clear();
  assert.equal(c.text(), '');
});

// A clock on a hand-driven wall clock and timers.
function handClock(keys = () => false) {
  let wall = 1000;
  const timers = new Map();
  let next = 1;
  const clock = new MachineClock(keys, () => wall, {
    set: (f, ms) => { timers.set(next, { f, at: wall + ms }); return next++; },
    clear: (id) => timers.delete(id),
  });
  const advance = async (ms) => {
    wall += ms;
    for (const [id, t] of [...timers]) if (t.at <= wall) { timers.delete(id); t.f(); }
    await null;
  };
  return { clock, advance, pending: () => timers.size };
}

test('MachineClock: a wait ends after its machine time, which stands still while paused', async () => {
  const { clock, advance, pending } = handClock();
  let done = false;
  clock.sleep(100, false).then(() => { done = true; });
  await advance(60);
  assert.equal(clock.now(), 60);
  clock.pause();
  assert.equal(pending(), 0, 'no timer runs while paused');
  await advance(5000);
  assert.equal(clock.now(), 60, 'machine time stands still');
  assert.equal(done, false);
  clock.resume();
  await advance(39);
  await null;
  assert.equal(done, false, 'the wait has 40 ms left after the pause');
  await advance(1);
  await null;
  assert.equal(done, true);
  assert.equal(clock.now(), 100);
});

test('MachineClock: a key ends a wait that keys end, only while running; an abandoned clock never wakes', async () => {
  let queued = false;
  const { clock, advance } = handClock(() => queued);
  let woke = 0;
  clock.sleep(10000, true).then(() => { woke++; });
  clock.pause();
  queued = true;
  clock.keyArrived();
  await null;
  assert.equal(woke, 0, 'a paused machine does not wake');
  clock.resume();
  await null;
  assert.equal(woke, 1, 'the key waiting ends the wait when the machine goes on');
  clock.sleep(10000, true).then(() => { woke++; });
  await null;
  assert.equal(woke, 2, 'a key already queued ends the next wait at once');
  queued = false;
  clock.sleep(50, false).then(() => { woke++; });
  clock.abandon();
  await advance(100);
  assert.equal(woke, 2);
});
