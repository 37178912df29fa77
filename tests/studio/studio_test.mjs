// pictavo studio in headless Chromium: a show made through the page alone on an empty folder.
// Three pictures added through the file input, their cards in the colours they will play in,
// a card dragged to the front, an effect and a duration changed, a duration of 0 refused with
// pictavo make's own message beside its field and undone, the autosave written, cards
// moved, copied and deleted from the keyboard, saved with Ctrl+S: show.toml and pictavo info of
// the built show hold what was set; exported as a GIF with its progress; the preview plays the
// first slide's colours and, for "preview this change", one chosen slide into the next. Pictures
// dropped between cards land there, one that is none is refused. A second studio on the folder
// exits 1; a killed studio leaves the saved show.toml and the autosave, which the next studio's
// page offers to restore (or to discard); leaving it unsaved asks first. An extracted show saved
// unchanged is the same show file, byte for byte.
// usage: node studio_test.mjs PICTAVO WEB_PLAYER_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { quadrantPng } from './png.mjs';
import { openStudio, startStudio as startStudioOn, stopStudio } from './studio_process.mjs';
import { browserOrSkip } from '../web/browser_or_skip.mjs';

const [pictavo, webPlayer] = process.argv.slice(2);
const { launch, sleep } = await browserOrSkip(webPlayer);

const RED = [255, 0, 0], GREEN = [0, 255, 0], BLUE = [0, 0, 255], YELLOW = [255, 255, 0];
const CYAN = [0, 255, 255], MAGENTA = [255, 0, 255], WHITE = [255, 255, 255];
// Three pictures of 16:10, which fill the screen exactly, told apart by their quadrants.
const PICTURES = { 'alpha.png': [RED, GREEN, BLUE, YELLOW], 'bravo.png': [MAGENTA, CYAN, WHITE, RED],
                   'charlie.png': [BLUE, YELLOW, GREEN, MAGENTA] };

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-studio-test-'));
const dir = path.join(work, 'show'), source = path.join(work, 'desktop');
fs.mkdirSync(dir);
fs.mkdirSync(source);
for (const [name, quadrants] of Object.entries(PICTURES)) fs.writeFileSync(path.join(source, name), quadrantPng(640, 400, quadrants));

const startStudio = () => startStudioOn(pictavo, dir, webPlayer);

// Colours at the quadrant centres of the preview's presented frame, or of a card's picture
// (what: 'player' or a card's number).
async function quadrants(page, what) {
  return page.evaluate((what) => {
    let canvas;
    if (what === 'player') {
      canvas = document.querySelector('#player').frameCanvas;
    } else {
      const source = document.querySelector(`#card-${what} img`);
      canvas = document.createElement('canvas');
      canvas.width = source.naturalWidth;
      canvas.height = source.naturalHeight;
      canvas.getContext('2d').drawImage(source, 0, 0);
    }
    const c = canvas.getContext('2d');
    return [[1, 1], [3, 1], [1, 3], [3, 3]].map(([qx, qy]) =>
      Array.from(c.getImageData(Math.floor(canvas.width * qx / 4), Math.floor(canvas.height * qy / 4), 1, 1).data.slice(0, 3)));
  }, what);
}

async function waitForQuadrants(page, expected, ms, what) {
  const until = Date.now() + ms;
  for (;;) {
    const got = await quadrants(page, 'player');
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    if (Date.now() > until) assert.fail(`${what}: quadrants ${JSON.stringify(got)}, wanted ${JSON.stringify(expected)}`);
    await sleep(20);
  }
}

const cardNames = (page) => page.$$eval('.card .card-name', (names) => names.map((n) => n.textContent));

// The number of slides of the show in a folder made by pictavo demo.
function slideCount(folder) {
  return JSON.parse(execFileSync(pictavo, ['info', '--json', path.join(folder, 'GALVORN.exe')], { encoding: 'utf8' })).slide_count;
}

async function waitForThumbnails(page, count) {
  await page.waitForFunction((n) => {
    const pictures = [...document.querySelectorAll('.card img')];
    return pictures.length === n && pictures.every((p) => p.src && p.complete && p.naturalWidth);
  }, { timeout: 30000 }, count);
}

// Types a value into an inspector field and leaves it with Tab, as a keyboard user commits it.
async function typeField(page, selector, value) {
  await page.focus(selector);
  await page.$eval(selector, (e) => e.select());
  await page.keyboard.type(value);
  await page.keyboard.press('Tab');
}

async function chord(page, modifiers, key) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of modifiers.slice().reverse()) await page.keyboard.up(m);
}

// Drags a card by the pointer, in steps, to the left edge of another.
async function dragCard(page, from, to) {
  const [a, b] = await page.evaluate((from, to) => {
    document.querySelector('#cards').scrollIntoView({ block: 'end' });
    return [from, to].map((i) => {
      const r = document.querySelector(`#card-${i}`).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
  }, from, to);
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(b.x + 10, b.y + b.height / 2, { steps: 12 });
  await page.mouse.up();
}

// Files dropped on the strip, as from a file manager, at the left edge of card `at`.
async function dropFiles(page, files, at) {
  const chooser = await page.evaluateHandle(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', multiple: true, hidden: true });
    document.body.append(input);
    return input;
  });
  await chooser.uploadFile(...files);
  await page.evaluate((input, at) => {
    const transfer = new DataTransfer();
    for (const file of input.files) transfer.items.add(file);
    input.remove();
    const box = document.querySelector(`#card-${at}`).getBoundingClientRect();
    const where = { dataTransfer: transfer, clientX: box.left + 2, clientY: box.top + 10, bubbles: true, cancelable: true };
    const strip = document.querySelector('#cards');
    strip.dispatchEvent(new DragEvent('dragover', where));
    strip.dispatchEvent(new DragEvent('drop', where));
  }, chooser, at);
}

// The [[slides]] tables of a show.toml as objects of their plain keys.
function manifestSlides(text) {
  return text.split(/^\[\[slides\]\]$/m).slice(1).map((table) => {
    const slide = {};
    for (const line of table.split('\n')) {
      const m = /^(\w+) = (.*)$/.exec(line);
      if (m) slide[m[1]] = m[2].startsWith('"') ? JSON.parse(m[2]) : m[2];
    }
    return slide;
  });
}

// pictavo make's own message for a duration of 0, after the place it names.
function makeMessageForZeroDuration() {
  const manifest = path.join(work, 'zero.toml');
  fs.writeFileSync(manifest, `name = "ZERO"\n[[slides]]\nimage = "${path.join(source, 'alpha.png')}"\nduration = 0\n`);
  try {
    execFileSync(pictavo, ['make', manifest, '-o', path.join(work, 'zero')], { stdio: 'pipe' });
  } catch (e) {
    return String(e.stderr).trim().split('\n').pop().replace(/^.*field "duration": /, '');
  }
  assert.fail('pictavo make took a duration of 0');
}

const studio = startStudio();
const { browser, close } = await launch();
let failed = false;
try {
  const { page, errors } = await openStudio(browser, await studio.address);
  assert.equal(new URL(page.url()).search, '', 'the token leaves the address bar');
  assert.equal(await page.$$eval('.card', (c) => c.length), 0, 'an empty folder starts an empty show');
  await page.waitForFunction(() => document.querySelector('#preview-state').textContent === 'No slides yet.');
  assert.ok(await page.$eval('#show-name-error', (e) => e.hidden), 'a show of no slides yet is not refused');

  // Three pictures through the file input, in the order chosen; each card in its own colours.
  await (await page.$('#add-pictures')).uploadFile(...Object.keys(PICTURES).map((n) => path.join(source, n)));
  await waitForThumbnails(page, 3);
  assert.deepEqual(await cardNames(page), ['1. alpha', '2. bravo', '3. charlie']);
  for (const [i, quadrantColours] of Object.values(PICTURES).entries())
    assert.deepEqual(await quadrants(page, i), quadrantColours, `card ${i + 1}`);
  const stored = fs.readdirSync(path.join(dir, 'pictures')).sort();
  assert.deepEqual(stored, Object.keys(PICTURES).sort(), 'copied into pictures/');
  assert.deepEqual(fs.readFileSync(path.join(dir, 'pictures', 'alpha.png')), fs.readFileSync(path.join(source, 'alpha.png')));

  // charlie dragged to the front.
  await dragCard(page, 2, 0);
  await page.waitForFunction(() => document.querySelector('#card-0 .card-name').textContent === '1. charlie');
  assert.deepEqual(await cardNames(page), ['1. charlie', '2. alpha', '3. bravo']);

  // A gravity without fit = cover is refused; back at the default choice it is not.
  await page.click('#card-0');
  assert.equal(await page.$eval('#f-gravity', (e) => e.value), await page.$eval('#f-gravity', (e) => e.options[0].value),
               'an absent gravity shows as the first of the choices');
  await page.select('#f-gravity', 'top');
  await page.waitForSelector('#refusal-gravity:not([hidden])', { timeout: 10000 });
  await page.select('#f-gravity', await page.$eval('#f-gravity', (e) => e.options[0].value));
  await page.waitForSelector('#refusal-gravity[hidden]', { timeout: 10000 });

  // charlie comes in with a wipe from the left; alpha stays 2.5 s.
  await page.click('#card-0');
  await page.select('#f-in', 'WipeFromLeft');
  await page.click('#card-1');
  await typeField(page, '#f-duration', '2.5');
  await page.waitForFunction(() => document.querySelector('#card-1 .card-duration').textContent === '2.5 s');

  // bravo at 0 s: refused beside the field with make's message, on its card, and undone.
  await page.click('#card-2');
  await typeField(page, '#f-duration', '0');
  await page.waitForSelector('#refusal-duration:not([hidden])', { timeout: 10000 });
  const refusal = await page.$eval('#refusal-duration', (e) => e.textContent);
  assert.ok(refusal.includes('slide 3') && refusal.endsWith(makeMessageForZeroDuration()), refusal);
  assert.equal(await page.$eval('#f-duration', (e) => e.getAttribute('aria-invalid')), 'true');
  assert.ok(await page.$eval('#card-2', (e) => e.classList.contains('refused')));
  await page.focus('#cards');
  await chord(page, ['Control'], 'z');
  await page.waitForSelector('#refusal-duration[hidden]', { timeout: 10000 });
  assert.equal(await page.$eval('#f-duration', (e) => e.value), '3');
  assert.equal(await page.$eval('#save-state', (e) => e.textContent), 'Unsaved changes');

  // The unsaved state is set aside in show.toml~ soon after the last change.
  const autosave = path.join(dir, 'show.toml~');
  for (let i = 0; i < 100 && !(fs.existsSync(autosave) && fs.readFileSync(autosave, 'utf8').includes('2.5')); i++) await sleep(50);
  assert.ok(fs.readFileSync(autosave, 'utf8').includes('WipeFromLeft'), 'the autosave holds the changes');

  // From the keyboard: the first card moved right and back, copied, and the copy deleted.
  await page.focus('#cards');
  await page.keyboard.press('Home');
  await chord(page, ['Alt'], 'ArrowRight');
  await page.waitForFunction(() => document.querySelector('#card-1 .card-name').textContent === '2. charlie');
  assert.deepEqual(await cardNames(page), ['1. alpha', '2. charlie', '3. bravo']);
  await chord(page, ['Alt'], 'ArrowLeft');
  await page.click('#duplicate');
  assert.deepEqual(await cardNames(page), ['1. charlie', '2. charlie', '3. alpha', '4. bravo']);
  assert.equal(await page.$eval('#card-1', (e) => e.getAttribute('aria-selected')), 'true', 'the copy is selected');
  await page.focus('#cards');
  await page.keyboard.press('Delete');
  assert.deepEqual(await cardNames(page), ['1. charlie', '2. alpha', '3. bravo']);

  // Saved with Ctrl+S straight after typing the show's name: a show of that name the studio did
  // not make is kept and named beside the name field; once it has gone the save goes through,
  // and the manifest and the built show agree with what was set.
  const original = path.join(dir, 'STUDIO.exe');
  fs.writeFileSync(original, 'an original show\n');
  await page.focus('#show-name');
  await page.$eval('#show-name', (e) => e.select());
  await page.keyboard.type('STUDIO');
  await chord(page, ['Control'], 's');
  await page.waitForSelector('#show-name-error:not([hidden])', { timeout: 30000 });
  const kept = await page.$eval('#show-name-error', (e) => e.textContent);
  assert.ok(kept.includes(`${original} exists already`), kept);
  assert.equal(fs.readFileSync(original, 'utf8'), 'an original show\n');
  fs.unlinkSync(original);
  await chord(page, ['Control'], 's');
  await page.waitForFunction(() => document.querySelector('#save-state').textContent.startsWith('Saved '), { timeout: 30000 });
  const slides = manifestSlides(fs.readFileSync(path.join(dir, 'show.toml'), 'utf8'));
  assert.deepEqual(slides.map((s) => s.image), ['pictures/charlie.png', 'pictures/alpha.png', 'pictures/bravo.png']);
  assert.equal(slides[0].in, 'WipeFromLeft');
  assert.deepEqual(slides.map((s) => Number(s.duration ?? 3)), [3, 2.5, 3]);
  assert.ok(!fs.existsSync(autosave), 'a save removes the autosave');
  assert.match(fs.readFileSync(path.join(dir, 'show.toml'), 'utf8'), /^name = "STUDIO"$/m);
  const info = JSON.parse(execFileSync(pictavo, ['info', '--json', path.join(dir, 'STUDIO.exe')], { encoding: 'utf8' }));
  assert.deepEqual(info.slides.map((s) => [s.name, s.in_effect_name, s.duration]),
                   [['charlie', 'WipeFromLeft', 3], ['alpha', 'Interleave13', 2.5], ['bravo', 'Interleave13', 3]]);

  // Exported as a GIF through pictavo render, the bar full at the end.
  await page.select('#export-format', 'gif');
  await page.click('#export');
  await page.waitForFunction(() => /^Export(ed|.*failed)/.test(document.querySelector('#export-state').textContent),
                             { timeout: 120000 });
  assert.equal(await page.$eval('#export-state', (e) => e.textContent), 'Exported STUDIO.gif');
  assert.equal(await page.$eval('#export-progress', (e) => e.value), 1);
  assert.equal(fs.readFileSync(path.join(dir, 'STUDIO.gif')).subarray(0, 6).toString('latin1'), 'GIF89a');

  // The preview: the first slide's colours, then alpha's change into bravo.
  await page.click('#play-all');
  await waitForQuadrants(page, PICTURES['charlie.png'], 20000, 'the first slide');
  // The playhead stands in the first slide's part of the cycle once its time has begun, and
  // moves into the second's when the player gets there.
  const playheadAt = () => page.$eval('#playhead', (e) => (e.hidden ? null : parseFloat(e.style.left)));
  const firstEnd = await page.$eval('#timeline li:nth-child(2)', (e) => parseFloat(e.style.left));
  await page.waitForFunction(() => !document.querySelector('#playhead').hidden, { timeout: 10000 });
  const early = await playheadAt();
  assert.ok(early >= 0 && early <= firstEnd, `the playhead at ${early}% in the first slide's part (to ${firstEnd}%)`);
  await page.waitForFunction((end) => parseFloat(document.querySelector('#playhead').style.left) > end, { timeout: 20000 },
                             firstEnd);
  await page.click('#card-1');
  await page.click('#play-change');
  await waitForQuadrants(page, PICTURES['alpha.png'], 20000, 'the chosen slide');
  assert.equal(await playheadAt(), null, 'a change played alone has no place in the cycle');
  await waitForQuadrants(page, PICTURES['bravo.png'], 20000, 'the next slide');
  assert.deepEqual(errors, [], 'no script errors on the page');

  // A picture dropped between the first two cards lands there under a name of its own; one that
  // is no picture is refused with the server's message and adds nothing.
  const odd = path.join(source, 'al pha%.png');  // a name a header would garble
  fs.copyFileSync(path.join(source, 'alpha.png'), odd);
  await dropFiles(page, [path.join(source, 'alpha.png'), odd], 1);
  await page.waitForFunction(() => document.querySelectorAll('.card').length === 5);
  assert.deepEqual(await cardNames(page), ['1. charlie', '2. alpha-2', '3. al pha%', '4. alpha', '5. bravo'], 'named as stored');
  assert.ok(fs.existsSync(path.join(dir, 'pictures', 'alpha-2.png')), 'the earlier alpha.png is not overwritten');
  assert.ok(fs.existsSync(path.join(dir, 'pictures', 'al pha%.png')));
  const notes = path.join(source, 'notes.png');
  fs.writeFileSync(notes, 'no picture at all\n');
  await dropFiles(page, [notes], 0);
  await page.waitForFunction(() => document.querySelector('#messages').textContent.includes('notes'));
  assert.equal(await page.$$eval('.card', (c) => c.length), 5);
  await page.focus('#cards');
  await chord(page, ['Control'], 'z');
  assert.deepEqual(await cardNames(page), ['1. charlie', '2. alpha', '3. bravo'], 'the drop is undone');

  // A second studio on the same folder names the first (its process and address) and exits 1.
  const second = startStudio();
  const { code, text } = await second.exited;
  assert.equal(code, 1, text);
  const first = new URL(await studio.address);
  assert.ok(text.includes(`${first.origin}/`) && text.includes(String(studio.child.pid)), `names the first studio: ${text}`);

  // A change after the save, then the studio killed: the saved manifest stays, the autosave
  // holds the change, and the next studio's page offers it back.
  const saved = fs.readFileSync(path.join(dir, 'show.toml'), 'utf8');
  await page.click('#card-0');
  await typeField(page, '#f-duration', '4');
  for (let i = 0; i < 100 && !(fs.existsSync(autosave) && fs.readFileSync(autosave, 'utf8').includes('duration = 4')); i++) await sleep(50);
  studio.child.kill('SIGKILL');
  await studio.exited;
  assert.equal(fs.readFileSync(path.join(dir, 'show.toml'), 'utf8'), saved);
  assert.match(fs.readFileSync(autosave, 'utf8'), /duration = 4/);
  await page.close();
  const next = startStudio();
  try {
    const { page: again } = await openStudio(browser, await next.address);
    await again.waitForSelector('#restore:not([hidden])');
    assert.equal(await again.$eval('#card-0 .card-duration', (e) => e.textContent), '3 s', 'the saved show first');
    await again.click('#restore-yes');
    await again.waitForFunction(() => document.querySelector('#card-0 .card-duration').textContent === '4 s');
    assert.equal(await again.$eval('#save-state', (e) => e.textContent), 'Unsaved changes');
    await chord(again, ['Control'], 'z');
    await again.waitForFunction(() => document.querySelector('#card-0 .card-duration').textContent === '3 s');
    assert.equal(await again.$eval('#save-state', (e) => e.textContent), 'Saved', 'undo returns to the saved show');
    await chord(again, ['Control', 'Shift'], 'Z');
    await again.waitForFunction(() => document.querySelector('#card-0 .card-duration').textContent === '4 s');
    const asked = new Promise((resolve) => again.once('dialog', (d) => { resolve(d.type()); d.accept(); }));
    await again.close({ runBeforeUnload: true });
    assert.equal(await asked, 'beforeunload', 'leaving with unsaved changes asks first');
  } finally {
    await stopStudio(next);
  }
  // Offered again, the earlier changes discarded: the autosave goes, the saved show stays.
  assert.match(fs.readFileSync(autosave, 'utf8'), /duration = 4/, 'the left page kept its changes aside');
  const last = startStudio();
  try {
    const { page: declined } = await openStudio(browser, await last.address);
    await declined.waitForSelector('#restore:not([hidden])');
    await declined.click('#restore-no');
    for (let i = 0; i < 100 && fs.existsSync(autosave); i++) await sleep(20);
    assert.ok(!fs.existsSync(autosave), 'discarded');
    assert.equal(fs.readFileSync(path.join(dir, 'show.toml'), 'utf8'), saved);
    assert.equal(await declined.$eval('#save-state', (e) => e.textContent), 'Saved');
  } finally {
    await stopStudio(last);
  }

  // An extracted show opened and saved unchanged builds the same bytes again.
  const demo = path.join(work, 'demo'), extracted = path.join(work, 'extracted');
  execFileSync(pictavo, ['demo', demo], { stdio: 'ignore' });
  execFileSync(pictavo, ['extract', path.join(demo, 'GALVORN.exe'), extracted], { stdio: 'ignore' });
  const old = startStudioOn(pictavo, extracted, webPlayer);
  try {
    const { page: edit, errors: editErrors } = await openStudio(browser, await old.address);
    await waitForThumbnails(edit, slideCount(demo));
    assert.equal(await edit.$eval('#save-state', (e) => e.textContent), 'Saved', 'opening changes nothing');
    await edit.click('#save');
    await edit.waitForFunction(() => document.querySelector('#save-state').textContent.startsWith('Saved '), { timeout: 30000 });
    assert.ok(fs.readFileSync(path.join(extracted, 'GALVORN.exe')).equals(fs.readFileSync(path.join(demo, 'GALVORN.exe'))),
              'the saved show is the extracted one, byte for byte');
    assert.deepEqual(editErrors, []);
  } finally {
    await stopStudio(old);
  }
} catch (e) {
  failed = true;
  console.error(e);
  for (const p of await browser.pages())
    console.error(`page ${p.url()}: ${await p.evaluate(() => [document.querySelector('#messages')?.textContent,
      document.querySelector('#save-state')?.textContent, document.querySelector('#preview-state')?.textContent].join(' | ')).catch(() => '')}`);
  console.error(`studio output:\n${studio.output()}`);
} finally {
  await close();
  await stopStudio(studio);
  if (!failed) fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
