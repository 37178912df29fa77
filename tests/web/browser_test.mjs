// The WebAssembly player in headless Chromium, on pages that pictavo web made and on a page of
// three elements: each element's colours (presented frame, scaled screen, poster), the status
// events, the wipe into slide 2 in its order and after slide 1's time, the keys (a modifier
// alone and the full-screen keys go on, Tab leaves, keys="escape"), the closing notice,
// autoplay, loop, pausing out of view, events and methods, a phone's touch screen, the
// refusals of what is no show, the status messages to a parent frame, the drop page, and the
// page of one file opened from disk.
// usage: node browser_test.mjs PICTAVO MAKE_WEB_SHOW WEB_PLAYER_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserOrSkip } from './browser_or_skip.mjs';

const [pictavo, maker, webPlayer] = process.argv.slice(2);
// Skipped (77) only when the pieces that make test builds and installs first are missing.
const { launch, serve, sleep } = await browserOrSkip(webPlayer);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-browser-test-'));
const web = (args) => execFileSync(pictavo, ['web', ...args, '--web-player', webPlayer], { stdio: 'pipe' });
const show = path.join(work, 'WEBTEST.exe'), held = path.join(work, 'HELD.exe'), once = path.join(work, 'ONCE.exe');
execFileSync(maker, ['test', show]);
execFileSync(maker, ['bench', held]);
execFileSync(maker, ['loop', once]);
const site = path.join(work, 'site'), drop = path.join(work, 'drop'), single = path.join(work, 'single');
web([show, '-o', site]);
web(['--drop', '-o', drop]);
web([show, '--single-file', '-o', single]);
// A show cut off inside its slide table: the player stops with run-time error 100. Its name
// holds characters that a URL gives other meanings.
const damaged = path.join(work, 'damaged');
fs.writeFileSync(path.join(work, 'CUTOFF.exe'), fs.readFileSync(show).subarray(0, 25100));
web([path.join(work, 'CUTOFF.exe'), '--name', 'C #1?%20', '-o', damaged]);
// Three elements of the random-columns show: two start at one time of day, one at another.
const random = path.join(work, 'RANDOM.exe');
execFileSync(maker, ['random', random]);
const clock = path.join(work, 'clock');
web([random, '-o', clock]);
fs.writeFileSync(path.join(clock, 'clock.html'), `<!DOCTYPE html><meta charset="utf-8"><title>clock</title>
<style>pictavo-show{width:200px;display:inline-block}</style><script type="module" src="pictavo-show.js"></script>
<pictavo-show id="p" src="RANDOM.exe" start-time="12:00:00"></pictavo-show>
<pictavo-show id="q" src="RANDOM.exe" start-time="12:00:00"></pictavo-show>
<pictavo-show id="r" src="RANDOM.exe" start-time="13:30:00.50"></pictavo-show>`);
// The page of three elements, with the files of the pages pictavo web made.
const three = path.join(work, 'three');
web([show, held, once, '-o', three]);
const png = fs.readFileSync(path.join(three, 'HELD.png'));
fs.writeFileSync(path.join(three, 'picture.png'), png);
fs.writeFileSync(path.join(three, 'three.html'), `<!DOCTYPE html><meta charset="utf-8"><title>three</title>
<style>body{margin:0;width:600px}pictavo-show{width:300px}.spacer{height:3000px}</style>
<script type="module" src="pictavo-show.js"></script>
<pictavo-show id="a" src="WEBTEST.exe"></pictavo-show>
<pictavo-show id="b" src="HELD.exe" autoplay keys="escape"></pictavo-show>
<pictavo-show id="c" src="ONCE.exe" loop></pictavo-show>
<input id="after">
<div class="spacer"></div>
<pictavo-show id="far" src="HELD.exe"></pictavo-show>
<pictavo-show id="broken" src="picture.png"></pictavo-show>
<pictavo-show id="absent" src="absent.exe"></pictavo-show>`);

const RED = [255, 0, 0], GREEN = [0, 255, 0], BLUE = [0, 0, 255], YELLOW = [255, 255, 0];
const MID = [130, 65, 194];  // the levels 32, 16, 48
const FIRST = [RED, GREEN, BLUE, YELLOW], SECOND = [YELLOW, MID, GREEN, RED];
const kNotice = 'Pictavo self-running slideshows, published by Lanternfield Software';

// Colours at the quadrant centres of an element's presented frame, scaled screen or poster.
async function quadrants(page, selector, which) {
  return page.evaluate((selector, which) => {
    const e = document.querySelector(selector);
    const canvas = which === 'frame' ? e.frameCanvas : which === 'screen' ? e.screenCanvas
                                     : e.shadowRoot.querySelector('canvas.poster');
    const c = canvas.getContext('2d');
    return [[1, 1], [3, 1], [1, 3], [3, 3]].map(([qx, qy]) =>
      Array.from(c.getImageData(Math.floor(canvas.width * qx / 4), Math.floor(canvas.height * qy / 4), 1, 1).data.slice(0, 3)));
  }, selector, which);
}

async function waitForQuadrants(page, selector, expected, ms, which = 'frame') {
  const until = Date.now() + ms;
  for (;;) {
    const got = await quadrants(page, selector, which);
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    if (Date.now() > until) assert.fail(`${selector}: quadrants ${JSON.stringify(got)}, wanted ${JSON.stringify(expected)}`);
    await sleep(20);
  }
}

const stateOf = (page, selector) => page.$eval(selector, (e) => e.state);
async function waitForState(page, selector, state, ms) {
  await page.waitForFunction((s, state) => document.querySelector(s).state === state, { timeout: ms }, selector, state);
}

async function endOf(page, selector) {
  return page.$eval(selector, (e) => {
    const pre = e.shadowRoot.querySelector('.console'), screen = e.shadowRoot.querySelector('canvas.screen');
    return { exitCode: e.stats.exitCode, text: e.consoleText, consoleShown: !pre.hidden, screenShown: !screen.hidden,
             message: e.shadowRoot.querySelector('.message').textContent };
  });
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

// Records every frame the element presents: the first column of row 50 that shows slide 2's
// colour, and whether a column left of it does already.
async function recordWipe(page, selector) {
  await page.$eval(selector, (e) => {
    window.wipeEdges = [];
    const c = e.frameCanvas.getContext('2d'), put = c.putImageData.bind(c);
    const newColour = (x) => (x < 160 ? [255, 255, 0] : [130, 65, 194]);
    c.putImageData = (image, ...rest) => {
      const rgba = image.data;
      let edge = 320;
      while (edge > 0) {
        const i = (50 * 320 + edge - 1) * 4, k = newColour(edge - 1);
        if (rgba[i] !== k[0] || rgba[i + 1] !== k[1] || rgba[i + 2] !== k[2]) break;
        edge--;
      }
      let stray = false;
      for (let x = 0; x < edge; x++) {
        const i = (50 * 320 + x) * 4, k = newColour(x);
        if (rgba[i] === k[0] && rgba[i + 1] === k[1] && rgba[i + 2] === k[2]) stray = true;
      }
      window.wipeEdges.push({ at: performance.now(), edge, stray });
      put(image, ...rest);
    };
    window.statusEvents = [];
    window.addEventListener('pictavo-status', (ev) => window.statusEvents.push(
      { at: performance.now(), bytes: Array.from(ev.detail), same: ev.detail.bytes === ev.detail }));
  });
}

async function testShowPage(browser, url) {
  const { page, errors } = await openPage(browser, url);
  assert.equal(await page.title(), 'WEBTEST');
  const el = 'pictavo-show';
  await waitForState(page, el, 'ready', 10000);
  await recordWipe(page, el);
  // The poster of the page is the companion's PNG of the first slide.
  assert.equal(await page.$eval(el, (e) => e.shadowRoot.querySelector('img.poster').hidden), false, 'the poster shows');
  await sleep(200);
  assert.equal(await page.$eval(el, (e) => e.stats.presents), 0, 'nothing plays before the gesture');
  await page.keyboard.press('Space');
  await waitForQuadrants(page, el, FIRST, 10000);
  await waitForQuadrants(page, el, FIRST, 5000, 'screen');
  const first = await page.$eval(el, (e) => e.stats.firstPicture);

  await waitForQuadrants(page, el, SECOND, 12000);
  const edges = await page.evaluate(() => window.wipeEdges);
  const moving = edges.filter((e) => e.edge > 0 && e.edge < 320);
  assert.ok(moving.length >= 3, `the wipe shows in several frames (${moving.length})`);
  assert.ok(edges.every((e) => !e.stray), 'the wipe fills from the right, column after column');
  for (let i = 1; i < edges.length; i++) assert.ok(edges[i].edge <= edges[i - 1].edge, 'the wipe never goes back');
  const wipeStart = moving[0].at;

  await page.waitForFunction(() => window.statusEvents.length >= 3, { timeout: 10000 }).catch(() => {});
  const status = await page.evaluate(() => window.statusEvents);
  // Slide 1's time starts when its status byte is written, which the page hears at once; a
  // present can only come late, so the wipe is never seen earlier than 1.5 s after that.
  const slide1 = status.filter((s) => s.at < wipeStart).pop();
  assert.ok(slide1 && wipeStart - slide1.at >= 1490 && wipeStart - first < 6500,
            `slide 1 held for its 1.5 s (${slide1 && wipeStart - slide1.at} ms)`);
  assert.ok(status.length >= 3, `a status event at start-up and at each slide: ${JSON.stringify(status)}`);
  assert.ok(status.every((s) => s.bytes.length === 16 && s.same), 'each status event carries the 16 bytes');
  assert.equal(status[0].bytes[0], 1, 'the status byte is 1 at start-up');
  assert.equal(slide1.bytes[0], 0, 'slide 1 has no F option');
  assert.equal(status[status.length - 1].bytes[0], 1, 'slide 2 has the F option');

  await page.keyboard.press('ShiftLeft');
  await sleep(300);
  assert.equal(await stateOf(page, el), 'running', 'a modifier alone does not stop the show');
  // Alt+Enter and F11 switch full screen on and off and never reach the player as keys.
  for (const keys of [['AltLeft', 'Enter'], ['F11']]) {
    for (const on of [true, false]) {
      for (const k of keys) await page.keyboard.down(k);
      for (const k of keys.slice().reverse()) await page.keyboard.up(k);
      await page.waitForFunction((on) => !!document.fullscreenElement === on, { timeout: 5000 }, on);
    }
  }
  await sleep(100);
  assert.equal(await stateOf(page, el), 'running', 'full screen keys do not stop the show');
  await page.$eval(el, (e) => e.addEventListener('pictavo-end', (ev) => { window.endDetail = ev.detail; }));
  await page.keyboard.press('KeyQ');
  await page.waitForFunction(() => window.endDetail, { timeout: 10000 });
  const detail = await page.evaluate(() => window.endDetail);
  const end = await endOf(page, el);
  assert.equal(detail.exitCode, 0);
  assert.ok(detail.message.includes(kNotice), `the closing notice in the event: ${JSON.stringify(detail)}`);
  assert.ok(end.text.includes(kNotice), `the closing notice on the page: ${JSON.stringify(end.text)}`);
  assert.ok(end.consoleShown && !end.screenShown, 'the text screen replaces the picture');

  // The control bar: full screen on and off, and play again after the end.
  const control = async (label) => {
    const button = await page.evaluateHandle((el, label) => [...document.querySelector(el).shadowRoot
      .querySelectorAll('.controls button')].find((b) => b.textContent === label), el, label);
    await button.click();
  };
  for (const on of [true, false]) {
    await control('Full screen');
    await page.waitForFunction((on) => !!document.fullscreenElement === on, { timeout: 5000 }, on);
  }
  await control('Play');
  await waitForState(page, el, 'running', 10000);
  await waitForQuadrants(page, el, FIRST, 10000);
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

async function testDamagedShow(browser, url) {
  const { page, errors } = await openPage(browser, url);
  await waitForState(page, 'pictavo-show', 'ready', 10000);
  await page.$eval('pictavo-show', (e) => e.addEventListener('pictavo-error', (ev) => { window.errorDetail = ev.detail; }));
  await page.keyboard.press('Enter');
  assert.equal(await page.title(), 'C #1?%20');
  await page.waitForFunction(() => window.errorDetail, { timeout: 10000 });
  const { message } = await page.evaluate(() => window.errorDetail);
  const end = await endOf(page, 'pictavo-show');
  assert.equal(end.exitCode, 100, JSON.stringify(end.text));
  // The place is the failing call's offset in the .wasm file.
  const place = /^Runtime error 100 at ([0-9A-F]{4}):([0-9A-F]{4})\.$/.exec(message);
  assert.ok(place, JSON.stringify(message));
  assert.equal(end.message, message, 'the error is drawn in the element');
  const offset = parseInt(place[1] + place[2], 16);
  assert.ok(offset > 0 && offset < fs.statSync(path.join(webPlayer, 'pictavo-web.wasm')).size, `place ${offset}`);
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

// The page in a frame of another site's page: the status byte reaches the parent as messages.
async function testEmbedded(browser, parentUrl) {
  const { page, errors } = await openPage(browser, parentUrl);
  await page.waitForFunction(() => window.frames.length === 1);
  const frame = page.frames().find((f) => f !== page.mainFrame());
  await frame.waitForFunction(() => document.querySelector('pictavo-show')?.state === 'ready', { timeout: 10000 });
  await frame.click('pictavo-show');
  await page.waitForFunction(() => window.statusMessages.length >= 2, { timeout: 10000 });
  const messages = await page.evaluate(() => window.statusMessages);
  assert.ok(messages.every((m) => m.type === 'pictavo-status' && m.bytes.length === 16), JSON.stringify(messages));
  assert.deepEqual(messages.slice(0, 2).map((m) => m.bytes[0]), [1, 0], 'start-up, then slide 1 without F');
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

// Three elements, each with its own show: autoplay, loop and keys="escape", the poster the
// page draws, the ones far below that load nothing, pausing out of view, events and methods.
async function testThreeElements(browser, url) {
  const { page, errors } = await openPage(browser, url);
  await page.evaluate(() => {
    window.events = [];
    for (const type of ['pictavo-start', 'pictavo-end', 'pictavo-error'])
      document.addEventListener(type, (e) => window.events.push({ type, id: e.target.id, detail: e.detail }));
  });
  // b starts by itself; a and c wait with the first slide as their poster, drawn by the page.
  await waitForQuadrants(page, '#b', FIRST, 10000);
  await waitForState(page, '#a', 'ready', 10000);
  await waitForState(page, '#c', 'ready', 10000);
  await waitForQuadrants(page, '#a', FIRST, 5000, 'poster');
  await waitForQuadrants(page, '#c', SECOND, 5000, 'poster');
  assert.equal(await stateOf(page, '#far'), 'idle', 'an element far below the viewport loads nothing');
  const fetched = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => r.name.split('/').pop()));
  assert.equal(fetched.filter((n) => n === 'pictavo-web.wasm').length, 1, `the player is fetched once: ${fetched}`);

  // keys="escape": Tab leaves the element without stopping its show, a letter does nothing.
  await page.focus('#b');
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'b', 'Tab moves the focus on');
  await page.focus('#b');
  await page.keyboard.press('KeyA');
  await sleep(300);
  assert.equal(await stateOf(page, '#b'), 'running', 'Tab and a letter do not stop keys="escape"');
  await page.keyboard.press('Escape');
  await waitForState(page, '#b', 'ended', 10000);

  // a by play(), c by a click: each its own colours; c starts again after its X slide.
  await page.$eval('#a', (e) => e.play());
  await page.click('#c');
  await waitForQuadrants(page, '#a', FIRST, 10000);
  await waitForQuadrants(page, '#c', SECOND, 10000);
  await page.waitForFunction(() => window.events.filter((e) => e.id === 'c' && e.type === 'pictavo-start').length >= 2,
                             { timeout: 15000 });
  const cEnd = await page.evaluate(() => window.events.find((e) => e.id === 'c' && e.type === 'pictavo-end'));
  assert.equal(cEnd.detail.exitCode, 0);
  assert.ok(cEnd.detail.message.includes(kNotice), JSON.stringify(cEnd));

  // Out of view, a's machine stands still and presents nothing; back in view it goes on.
  await page.evaluate(() => window.scrollTo(0, 3000));
  await page.waitForFunction(() => document.querySelector('#a').paused, { timeout: 5000 });
  const before = await page.$eval('#a', (e) => ({ time: e.machineTime, presents: e.stats.presents }));
  await sleep(1500);
  const later = await page.$eval('#a', (e) => ({ time: e.machineTime, presents: e.stats.presents }));
  assert.deepEqual(later, before, 'no machine time and no presents while out of view');
  assert.equal(await stateOf(page, '#far'), 'ready', 'the element scrolled near loads its show');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.waitForFunction(() => !document.querySelector('#a').paused, { timeout: 5000 });
  await waitForQuadrants(page, '#a', SECOND, 10000);
  const resumed = await page.$eval('#a', (e) => e.machineTime);
  assert.ok(resumed > before.time, 'machine time goes on');

  // A hidden tab pauses the same way.
  const hide = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await hide(true);
  assert.equal(await page.$eval('#a', (e) => e.paused), true, 'a hidden tab pauses the show');
  const hiddenAt = await page.$eval('#a', (e) => e.machineTime);
  await sleep(500);
  assert.equal(await page.$eval('#a', (e) => e.machineTime), hiddenAt, 'no machine time while hidden');
  await hide(false);
  assert.equal(await page.$eval('#a', (e) => e.paused), false, 'the show goes on when the tab is back');

  // stop() ends as a key would; restart() powers on again.
  await page.$eval('#a', (e) => e.stop());
  await waitForState(page, '#a', 'ended', 10000);
  await page.$eval('#a', (e) => e.restart());
  await waitForState(page, '#a', 'running', 10000);
  await waitForQuadrants(page, '#a', FIRST, 10000);
  const starts = await page.evaluate(() => window.events.filter((e) => e.id === 'a' && e.type === 'pictavo-start').length);
  assert.equal(starts, 2, 'a started twice');

  // What is no show is refused in the element before the player starts.
  await page.$eval('#absent', (e) => e.scrollIntoView());
  for (const [id, wanted] of [['broken', 'picture.png: not a show file'], ['absent', 'absent.exe: could not be loaded (404']]) {
    await waitForState(page, `#${id}`, 'error', 10000);
    const event = await page.evaluate((id) => window.events.find((e) => e.id === id && e.type === 'pictavo-error'), id);
    assert.ok(event && event.detail.message.startsWith(wanted), `${id}: ${JSON.stringify(event)}`);
    const drawn = await page.$eval(`#${id}`, (e) => e.shadowRoot.querySelector('.message').textContent);
    assert.equal(drawn, event.detail.message, 'the message is drawn in the element');
    const played = await page.$eval(`#${id}`, (e) => e.play().then(() => 'started', (error) => error.message));
    assert.equal(played, event.detail.message, 'play() is refused with the message');
  }
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

// A phone: the prompt asks for a tap, a tap starts and stops, the closing notice fits.
async function testPhone(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.emulate({ userAgent: 'Mozilla/5.0 (Linux; Android 14) Mobile',
                       viewport: { width: 320, height: 568, isMobile: true, hasTouch: true, deviceScaleFactor: 2 } });
  await page.goto(url, { waitUntil: 'load' });
  const el = 'pictavo-show';
  await waitForState(page, el, 'ready', 10000);
  const prompt = await page.$eval(el, (e) => e.shadowRoot.querySelector('.prompt').textContent);
  assert.ok(prompt.startsWith('Tap'), JSON.stringify(prompt));
  await page.tap(el);
  await waitForQuadrants(page, el, FIRST, 10000);
  await page.tap(el);
  await waitForState(page, el, 'ended', 10000);
  const fit = await page.$eval(el, (e) => {
    const pre = e.shadowRoot.querySelector('.console');
    return { text: pre.textContent, scroll: pre.scrollWidth, width: pre.clientWidth };
  });
  assert.ok(fit.text.includes(kNotice), JSON.stringify(fit.text));
  assert.ok(fit.scroll <= fit.width, `the closing notice fits the width (${fit.scroll} > ${fit.width})`);
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

function dropFile(page, bytes, name) {
  return page.evaluate((bytes, name) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes, name);
}

async function testDropPage(browser, url) {
  const { page, errors } = await openPage(browser, url);
  const bytes = Array.from(fs.readFileSync(show));
  await dropFile(page, bytes, 'webtest.exe');
  await page.waitForFunction(() => document.querySelector('pictavo-show')?.state === 'running', { timeout: 10000 });
  await waitForQuadrants(page, 'pictavo-show', FIRST, 10000);
  assert.equal(await page.title(), 'webtest', 'a show without a name field plays under its file name');
  await page.keyboard.press('Escape');
  await waitForState(page, 'pictavo-show', 'ended', 10000);
  assert.ok((await endOf(page, 'pictavo-show')).text.includes(kNotice));

  // Then the file picker, for the next show.
  const input = await page.$('.pictavo-file');
  await input.uploadFile(show);
  await page.waitForFunction(() => document.querySelector('pictavo-show')?.showName === 'WEBTEST' &&
                             document.querySelector('pictavo-show').state === 'running', { timeout: 10000 });
  await waitForQuadrants(page, 'pictavo-show', FIRST, 10000);
  assert.equal(await page.title(), 'WEBTEST');

  // Two quick drops: the show before ends, then the first of them, and only the last plays.
  await page.evaluate(() => {
    window.dropEvents = [];
    for (const type of ['pictavo-start', 'pictavo-end'])
      document.addEventListener(type, (e) => window.dropEvents.push(`${type}:${e.target.showName}`));
  });
  await dropFile(page, bytes, 'one.exe');
  await dropFile(page, Array.from(fs.readFileSync(once)), 'two.exe');
  await page.waitForFunction(() => window.dropEvents.includes('pictavo-start:two'), { timeout: 15000 });
  await sleep(300);
  const order = await page.evaluate(() => window.dropEvents.slice(0, 4));
  assert.deepEqual(order, ['pictavo-end:WEBTEST', 'pictavo-start:one', 'pictavo-end:one', 'pictavo-start:two'], 'one show at a time, in order');
  assert.equal(await page.$$eval('pictavo-show', (all) => all.length), 1, 'one element on the page');

  // A picture and a file longer than any show are refused, the long one before it is read.
  await dropFile(page, Array.from(fs.readFileSync(path.join(three, 'HELD.png'))), 'photo.png');
  await page.waitForFunction(() => document.querySelector('.pictavo-label').textContent.includes('not a show file'), { timeout: 10000 });
  assert.ok((await page.$eval('.pictavo-label', (e) => e.textContent)).startsWith('photo.png: not a show file'));
  await page.evaluate(() => {
    const huge = new File([new Uint8Array(4670902)], 'huge.exe');
    huge.arrayBuffer = () => { window.hugeRead = true; return Promise.reject(new Error('read')); };
    const transfer = { files: [huge] };
    const e = new Event('drop', { bubbles: true, cancelable: true });
    e.dataTransfer = transfer;
    document.body.dispatchEvent(e);
  });
  await page.waitForFunction(() => document.querySelector('.pictavo-label').textContent.startsWith('huge.exe'), { timeout: 10000 });
  const label = await page.$eval('.pictavo-label', (e) => e.textContent);
  assert.ok(label.includes('not a show file') && label.includes('4670901'), label);
  assert.equal(await page.evaluate(() => window.hugeRead), undefined, 'the long file is not read');
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

// start-time: the PC's clock starts at that time of day, and the player draws its random column
// order from it at power-on. Elements of one start time reveal the columns in one order; another
// time gives another order. Frames may group the columns differently, never reorder them.
async function testStartTime(browser, url) {
  const { page, errors } = await openPage(browser, url);
  const ids = ['p', 'q', 'r'];
  for (const id of ids) await waitForState(page, `#${id}`, 'ready', 10000);
  await page.evaluate((ids) => {
    window.firstSeen = {};
    for (const id of ids) {
      const e = document.getElementById(id), c = e.frameCanvas.getContext('2d'), put = c.putImageData.bind(c);
      const seen = window.firstSeen[id] = new Array(320).fill(-1);
      let frame = 0;
      c.putImageData = (image, ...rest) => {
        for (let x = 0; x < 320; x++) {
          const i = (50 * 320 + x) * 4, want = x < 160 ? [255, 255, 0] : [130, 65, 194];
          if (seen[x] < 0 && image.data[i] === want[0] && image.data[i + 1] === want[1] && image.data[i + 2] === want[2])
            seen[x] = frame;
        }
        frame++;
        put(image, ...rest);
      };
      e.play();
    }
  }, ids);
  await page.waitForFunction((ids) => ids.every((id) => window.firstSeen[id].every((f) => f >= 0)), { timeout: 15000 }, ids);
  const seen = await page.evaluate(() => window.firstSeen);
  // Pairs of columns that one element reveals in one order and the other in the other.
  const inversions = (a, b) => {
    let n = 0;
    for (let x = 0; x < 320; x++)
      for (let y = x + 1; y < 320; y++) if ((a[x] - a[y]) * (b[x] - b[y]) < 0) n++;
    return n;
  };
  const frames = (a) => new Set(a).size;
  assert.ok(frames(seen.p) >= 5 && frames(seen.r) >= 5, 'the columns come in over several frames');
  assert.equal(inversions(seen.p, seen.q), 0, 'one start time, one column order');
  assert.ok(inversions(seen.p, seen.r) > 1000, `another start time, another order (${inversions(seen.p, seen.r)} pairs differ)`);
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

// The page of one file, from disk: the player and the show come from the page itself.
async function testSingleFile(browser) {
  const { page, errors } = await openPage(browser, pathToFileURL(path.join(single, 'index.html')).href);
  await waitForState(page, 'pictavo-show', 'ready', 10000);
  await waitForQuadrants(page, 'pictavo-show', FIRST, 5000, 'poster');
  await page.keyboard.press('Space');
  await waitForQuadrants(page, 'pictavo-show', FIRST, 10000);
  assert.deepEqual(errors, [], 'no errors on the page');
  await page.close();
}

const [siteServer, damagedServer, dropServer, threeServer, clockServer] =
  await Promise.all([serve(site), serve(damaged), serve(drop), serve(three), serve(clock)]);
const parent = path.join(work, 'parent');
fs.mkdirSync(parent);
fs.writeFileSync(path.join(parent, 'index.html'),
  '<!DOCTYPE html><title>parent</title><script>window.statusMessages = [];' +
  'addEventListener("message", (e) => statusMessages.push(e.data));</script>' +
  `<iframe src="${siteServer.url}" width="640" height="480"></iframe>`);
const parentServer = await serve(parent);
const { browser, close } = await launch();
let failed = false;
try {
  for (const [name, run] of [['show page', () => testShowPage(browser, siteServer.url)],
                             ['damaged show', () => testDamagedShow(browser, damagedServer.url)],
                             ['embedded page', () => testEmbedded(browser, parentServer.url)],
                             ['three elements', () => testThreeElements(browser, `${threeServer.url}three.html`)],
                             ['phone', () => testPhone(browser, siteServer.url)],
                             ['drop page', () => testDropPage(browser, dropServer.url)],
                             ['start time', () => testStartTime(browser, `${clockServer.url}clock.html`)],
                             ['single file', () => testSingleFile(browser)]]) {
    try {
      await run();
      console.log(`ok: ${name}`);
    } catch (e) {
      failed = true;
      console.log(`FAIL: ${name}: ${e.stack || e}`);
    }
  }
} finally {
  await close();
  for (const s of [siteServer, damagedServer, dropServer, threeServer, clockServer, parentServer]) s.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
