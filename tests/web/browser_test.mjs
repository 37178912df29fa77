// The WebAssembly player in headless Chromium, on pages that pictavo web made: the first slide's
// colours (presented frame and scaled screen), the status events, the wipe into slide 2 in its
// order and after slide 1's time, a modifier alone and the full-screen keys that do not stop the
// show, the key stop with the closing notice, a missing and a damaged show file, the status
// messages to a parent frame, and the drop page with a dropped and a chosen file.
// usage: node browser_test.mjs PICTAVO MAKE_WEB_SHOW WEB_PLAYER_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [pictavo, maker, webPlayer] = process.argv.slice(2);
// Skipped (77) only when the pieces that make test builds and installs first are missing.
const kSkip = 77;
if (!fs.existsSync(path.join(webPlayer, 'pictavo-web.wasm'))) {
  console.log(`skipped: no web player in ${webPlayer} (make web builds it)`);
  process.exit(kSkip);
}
let browserModule;
try {
  browserModule = await import('./browser.mjs');
} catch (e) {
  console.log(`skipped: puppeteer-core is not installed (make deps installs it): ${e.message}`);
  process.exit(kSkip);
}
const { launch, serve, sleep } = browserModule;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-browser-test-'));
const show = path.join(work, 'WEBTEST.exe');
execFileSync(maker, ['test', show]);
const site = path.join(work, 'site'), missing = path.join(work, 'missing'), drop = path.join(work, 'drop');
execFileSync(pictavo, ['web', show, '-o', site, '--web-player', webPlayer]);
execFileSync(pictavo, ['web', show, '--name', 'NOSHOW', '-o', missing, '--web-player', webPlayer]);
fs.rmSync(path.join(missing, 'NOSHOW.exe'));
execFileSync(pictavo, ['web', '--open', '-o', drop, '--web-player', webPlayer]);
// A show cut off inside its slide table: the player stops with run-time error 100. Its name
// holds characters that a URL gives other meanings.
const damaged = path.join(work, 'damaged');
fs.writeFileSync(path.join(work, 'CUTOFF.exe'), fs.readFileSync(show).subarray(0, 25100));
execFileSync(pictavo, ['web', path.join(work, 'CUTOFF.exe'), '--name', 'C #1?%20', '-o', damaged, '--web-player', webPlayer],
             { stdio: 'ignore' });

const RED = [255, 0, 0], GREEN = [0, 255, 0], BLUE = [0, 0, 255], YELLOW = [255, 255, 0];
const MID = [130, 65, 194];  // the levels 32, 16, 48
const FIRST = [RED, GREEN, BLUE, YELLOW], SECOND = [YELLOW, MID, GREEN, RED];

// Colours at the quadrant centres of the presented 320 x 200 frame, or of the scaled screen.
async function quadrants(page, which) {
  return page.evaluate((which) => {
    const canvas = which === 'frame' ? window.pictavoRun.stage.frame : window.pictavoRun.stage.screen;
    const c = canvas.getContext('2d');
    return [[1, 1], [3, 1], [1, 3], [3, 3]].map(([qx, qy]) =>
      Array.from(c.getImageData(Math.floor(canvas.width * qx / 4), Math.floor(canvas.height * qy / 4), 1, 1).data.slice(0, 3)));
  }, which);
}

async function waitForQuadrants(page, expected, ms, which = 'frame') {
  const until = Date.now() + ms;
  for (;;) {
    const got = await quadrants(page, which);
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    if (Date.now() > until) assert.fail(`quadrants ${JSON.stringify(got)}, wanted ${JSON.stringify(expected)}`);
    await sleep(20);
  }
}

async function waitForEnd(page, ms) {
  await page.waitForFunction(() => window.pictavoRun && window.pictavoRun.ended, { timeout: ms });
  return page.evaluate(() => ({ exitCode: window.pictavoRun.stats.exitCode,
                                text: document.getElementById('pictavo-console').textContent,
                                consoleShown: getComputedStyle(document.getElementById('pictavo-console')).display !== 'none',
                                screenShown: getComputedStyle(document.getElementById('pictavo-screen')).display !== 'none' }));
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

const kNotice = 'Pictavo self-running slideshows, published by Lanternfield Software';

async function testShowPage(browser, url) {
  const { page, errors } = await openPage(browser, url);
  assert.equal(await page.title(), 'WEBTEST');
  // Status events, and for every present the first column of row 50 that shows slide 2's colour.
  await page.evaluate(() => {
    window.statusEvents = [];
    window.addEventListener('pictavo-status', (e) => window.statusEvents.push({ at: performance.now(), bytes: Array.from(e.detail), same: e.detail.bytes === e.detail }));
    window.wipeEdges = [];
    const hooks = window.pictavoRun.hooks, present = hooks.present;
    const newColour = (x) => (x < 160 ? [255, 255, 0] : [130, 65, 194]);
    hooks.present = (rgba) => {
      let edge = 320;
      while (edge > 0) {
        const i = (50 * 320 + edge - 1) * 4, c = newColour(edge - 1);
        if (rgba[i] !== c[0] || rgba[i + 1] !== c[1] || rgba[i + 2] !== c[2]) break;
        edge--;
      }
      // Columns left of the edge that show the new colour would break the order of the wipe.
      let stray = false;
      for (let x = 0; x < edge; x++) {
        const i = (50 * 320 + x) * 4, c = newColour(x);
        if (rgba[i] === c[0] && rgba[i + 1] === c[1] && rgba[i + 2] === c[2]) stray = true;
      }
      window.wipeEdges.push({ at: performance.now(), edge, stray });
      present(rgba);
    };
  });
  await sleep(200);
  assert.equal(await page.evaluate(() => window.pictavoRun.stats.presents), 0, 'nothing plays before the gesture');
  await page.keyboard.press('Space');
  await waitForQuadrants(page, FIRST, 10000);
  await waitForQuadrants(page, FIRST, 5000, 'screen');
  const first = await page.evaluate(() => window.pictavoRun.stats.firstPicture);

  await waitForQuadrants(page, SECOND, 12000);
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
  assert.equal(await page.evaluate(() => window.pictavoRun.ended), false, 'a modifier alone does not stop the show');
  // Alt+Enter and F11 switch full screen on and off and never reach the player as keys.
  for (const keys of [['AltLeft', 'Enter'], ['F11']]) {
    for (const on of [true, false]) {
      for (const k of keys) await page.keyboard.down(k);
      for (const k of keys.slice().reverse()) await page.keyboard.up(k);
      await page.waitForFunction((on) => !!document.fullscreenElement === on, { timeout: 5000 }, on);
    }
  }
  await sleep(100);
  assert.equal(await page.evaluate(() => window.pictavoRun.ended), false, 'full screen keys do not stop the show');
  await page.keyboard.press('KeyQ');
  const end = await waitForEnd(page, 10000);
  assert.equal(end.exitCode, 0);
  assert.ok(end.text.includes(kNotice), `the closing notice on the page: ${JSON.stringify(end.text)}`);
  assert.ok(end.consoleShown && !end.screenShown, 'the text screen replaces the picture');
  assert.deepEqual(errors, [], "no errors on the page");
  await page.close();
}

async function testMissingShow(browser, url) {
  const { page, errors } = await openPage(browser, url);
  await page.click('#pictavo-prompt');
  const end = await waitForEnd(page, 10000);
  assert.equal(end.exitCode, 2, 'a missing show ends with DOS\'s "file not found"');
  assert.ok(end.text.includes('Pictavo aborted.  Could not find root file "NOSHOW.exe".'), JSON.stringify(end.text));
  assert.deepEqual(errors, [], "no errors on the page");
  await page.close();
}

async function testDamagedShow(browser, url) {
  const { page, errors } = await openPage(browser, url);
  await page.keyboard.press('Enter');
  assert.equal(await page.title(), 'C #1?%20');
  const end = await waitForEnd(page, 10000);
  assert.equal(end.exitCode, 100, JSON.stringify(end.text));
  // The place is the failing call's offset in the .wasm file.
  const place = /Runtime error 100 at ([0-9A-F]{4}):([0-9A-F]{4})\./.exec(end.text);
  assert.ok(place, JSON.stringify(end.text));
  const offset = parseInt(place[1] + place[2], 16);
  assert.ok(offset > 0 && offset < fs.statSync(path.join(webPlayer, 'pictavo-web.wasm')).size, `place ${offset}`);
  assert.deepEqual(errors, [], "no errors on the page");
  await page.close();
}

// The page in a frame of another site's page: the status byte reaches the parent as messages.
async function testEmbedded(browser, parentUrl) {
  const { page, errors } = await openPage(browser, parentUrl);
  await page.waitForFunction(() => window.frames.length === 1);
  const frame = page.frames().find((f) => f !== page.mainFrame());
  await frame.waitForSelector('#pictavo-prompt');
  await frame.waitForFunction(() => window.pictavoRun && window.pictavoRun.ready, { timeout: 10000 });
  await frame.click('#pictavo-prompt');
  await page.waitForFunction(() => window.statusMessages.length >= 2, { timeout: 10000 });
  const messages = await page.evaluate(() => window.statusMessages);
  assert.ok(messages.every((m) => m.type === 'pictavo-status' && m.bytes.length === 16), JSON.stringify(messages));
  assert.deepEqual(messages.slice(0, 2).map((m) => m.bytes[0]), [1, 0], 'start-up, then slide 1 without F');
  assert.deepEqual(errors, [], "no errors on the page");
  await page.close();
}

async function testDropPage(browser, url) {
  const { page, errors } = await openPage(browser, url);
  const bytes = Array.from(fs.readFileSync(show));
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'webtest.exe'));
    document.getElementById('pictavo-prompt').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes);
  await page.waitForFunction(() => window.pictavoRun && window.pictavoRun.running, { timeout: 10000 });
  await waitForQuadrants(page, FIRST, 10000);
  assert.equal(await page.title(), 'webtest', 'a show without a name field plays under its file name');
  await page.keyboard.press('Escape');
  assert.ok((await waitForEnd(page, 10000)).text.includes(kNotice));

  // Then the file picker, for the next show.
  const input = await page.$('#pictavo-file');
  await input.uploadFile(show);
  await page.waitForFunction(() => window.pictavoRun && window.pictavoRun.running, { timeout: 10000 });
  await waitForQuadrants(page, FIRST, 10000);
  assert.equal(await page.title(), 'WEBTEST');
  await page.keyboard.press('Enter');
  assert.equal((await waitForEnd(page, 10000)).exitCode, 0);
  assert.deepEqual(errors, [], "no errors on the page");
  await page.close();
}

const [siteServer, missingServer, damagedServer, dropServer] =
  await Promise.all([serve(site), serve(missing), serve(damaged), serve(drop)]);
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
                             ['missing show', () => testMissingShow(browser, missingServer.url)],
                             ['damaged show', () => testDamagedShow(browser, damagedServer.url)],
                             ['embedded page', () => testEmbedded(browser, parentServer.url)],
                             ['drop page', () => testDropPage(browser, dropServer.url)]]) {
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
  for (const s of [siteServer, missingServer, damagedServer, dropServer, parentServer]) s.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
