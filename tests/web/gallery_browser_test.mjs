// A site that pictavo gallery made, in headless Chromium: a card for every distinct show with
// its poster's alt text, search over names, descriptions and file names, the three sorts, the
// damaged filter, the keyboard alone from the search box to a show page and its player, a show
// that plays (its screen not black), not one request to another origin, and the index's search
// opened from disk.
// usage: node gallery_browser_test.mjs PICTAVO MAKE_WEB_SHOW WEB_PLAYER_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { browserOrSkip } from './browser_or_skip.mjs';

const [pictavo, maker, webPlayer] = process.argv.slice(2);
const { launch, serve } = await browserOrSkip(webPlayer);

// The collection: the demo, the browser fixtures under names of their own, a copy in a folder
// of its own, and a show cut off inside its slide table.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-gallery-test-'));
const collection = path.join(work, 'collection');
fs.mkdirSync(path.join(collection, 'backup'), { recursive: true });
execFileSync(pictavo, ['demo', path.join(work, 'demo')], { stdio: 'pipe' });
fs.copyFileSync(path.join(work, 'demo', 'GALVORN.exe'), path.join(collection, 'GALVORN.exe'));
const fixtures = { test: 'SUNSET', bench: 'HARBOUR', loop: 'LOOP', effects: 'EFFECTS', random: 'RANDOM' };
for (const [kind, name] of Object.entries(fixtures)) execFileSync(maker, [kind, path.join(collection, `${name}.exe`)]);
fs.copyFileSync(path.join(collection, 'SUNSET.exe'), path.join(collection, 'backup', 'old-sunset.bin'));
fs.writeFileSync(path.join(collection, 'CUTOFF.exe'), fs.readFileSync(path.join(collection, 'SUNSET.exe')).subarray(0, 25100));
const site = path.join(work, 'site');
execFileSync(pictavo, ['gallery', collection, '-o', site, '--web-player', webPlayer], { stdio: 'pipe' });

const server = await serve(site);
const { browser, close } = await launch();
const foreign = [];
let failed = false;
try {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (!r.url().startsWith(server.url) && !r.url().startsWith('data:')) foreign.push(r.url()); });
  await page.goto(server.url, { waitUntil: 'load' });

  const visible = () => page.$$eval('.card', (cards) => cards.filter((c) => !c.hidden).map((c) => c.dataset.name));
  const cards = await page.$$eval('.card', (cards) => cards.map((c) => ({
    name: c.dataset.name, slides: Number(c.dataset.slides), seconds: Number(c.dataset.seconds),
    alt: c.querySelector('img').alt, loaded: c.querySelector('img').complete })));
  assert.deepEqual(cards.map((c) => c.name).sort(), ['CUTOFF', 'EFFECTS', 'GALVORN', 'HARBOUR', 'LOOP', 'RANDOM', 'SUNSET']);
  for (const c of cards) assert.match(c.alt, new RegExp(`^First slide of ${c.name}`), c.name);
  assert.ok(cards.find((c) => c.name === 'GALVORN').alt.includes('GALVORN, a Pictavo demo'));

  // Search: a description, a file name of a copy, two words at once, nothing.
  const search = async (text) => {
    await page.$eval('#search', (e) => { e.value = ''; e.dispatchEvent(new Event('input')); });
    await page.type('#search', text);
    return visible();
  };
  assert.deepEqual(await search('mandelbrot'), ['GALVORN']);
  assert.equal(await page.$eval('#count', (e) => e.textContent), '1 of 7 shows');
  assert.deepEqual(await search('old-sunset'), ['SUNSET']);
  assert.deepEqual((await search('fixture quadrants')).length, 0);
  // The cut show's records are not in the file, so nothing of theirs is found.
  assert.deepEqual((await search('FIXTURE')).sort(), ['EFFECTS', 'HARBOUR', 'LOOP', 'RANDOM', 'SUNSET']);
  await search('');
  assert.equal((await visible()).length, 7);

  // Sorts: by name, by slides (most first), by play time (longest first).
  const order = async (value) => {
    await page.select('#sort', value);
    return page.$$eval('.card', (cards) => cards.map((c) => ({ name: c.dataset.name, slides: Number(c.dataset.slides),
                                                               seconds: Number(c.dataset.seconds) })));
  };
  const byName = await order('name');
  assert.deepEqual(byName.map((c) => c.name), byName.map((c) => c.name).sort());
  const bySlides = await order('slides');
  for (let i = 1; i < bySlides.length; ++i) assert.ok(bySlides[i - 1].slides >= bySlides[i].slides, JSON.stringify(bySlides));
  assert.equal(bySlides[0].name, 'GALVORN');
  const byTime = await order('time');
  for (let i = 1; i < byTime.length; ++i) assert.ok(byTime[i - 1].seconds >= byTime[i].seconds, JSON.stringify(byTime));
  assert.ok(new Set(byTime.map((c) => c.seconds)).size > 3, 'the play times tell the shows apart');
  await page.select('#sort', 'name');

  // The damaged filter, and back.
  await page.select('#state', 'damaged');
  assert.deepEqual(await visible(), ['CUTOFF']);
  assert.ok(await page.$eval('.card:not([hidden]) .badge', (b) => b.textContent === 'damaged'));
  await page.select('#state', 'whole');
  assert.equal((await visible()).length, 6);
  await page.select('#state', 'all');

  // The keyboard alone: search box, the two lists, then the first card's link; Enter opens it.
  await page.goto(server.url, { waitUntil: 'load' });
  const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  const stops = [];
  for (let i = 0; i < 4; ++i) {
    await page.keyboard.press('Tab');
    stops.push(await focused());
  }
  assert.deepEqual(stops, ['search', 'sort', 'state', 'A']);
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.keyboard.press('Enter')]);
  assert.match(page.url(), /\/shows\/[0-9a-f]{16}\/index.html$/);
  assert.equal(await page.$eval('h1', (h) => h.textContent), 'CUTOFF');

  // A show page: back link, then the labelled player; Enter plays the show.
  await page.goto(new URL(`shows/${fs.readdirSync(path.join(site, 'shows')).find((id) =>
    fs.existsSync(path.join(site, 'shows', id, 'GALVORN.exe')))}/index.html`, server.url).href, { waitUntil: 'load' });
  assert.ok((await page.$eval('.sheet', (i) => i.alt)).includes('2. MANDEL: The Mandelbrot set'));
  assert.match(await page.$eval('pictavo-show', (e) => e.getAttribute('aria-label')), /^GALVORN, slideshow/);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), '\u2190 All shows');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'PICTAVO-SHOW');
  await page.waitForFunction(() => ['ready', 'idle'].includes(document.querySelector('pictavo-show').state), { timeout: 20000 });
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('pictavo-show').state === 'running', { timeout: 20000 });
  await page.waitForFunction(() => {
    const canvas = document.querySelector('pictavo-show').frameCanvas;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 0; i < data.length; i += 4) if (data[i] || data[i + 1] || data[i + 2]) return true;
    return false;
  }, { timeout: 20000, polling: 100 });
  const download = await page.$eval('a[download]', (a) => a.getAttribute('href'));
  assert.equal(download, 'GALVORN.exe');
  assert.deepEqual(errors, []);
  assert.deepEqual(foreign, [], 'no request leaves the site');

  // The index opened from disk still searches.
  const disk = await browser.newPage();
  await disk.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'load' });
  await disk.type('#search', 'seahorse');
  assert.deepEqual(await disk.$$eval('.card', (cards) => cards.filter((c) => !c.hidden).map((c) => c.dataset.name)),
                   ['GALVORN']);
  console.log('gallery in the browser: cards, search, sorts, filter, keyboard and a show playing');
} catch (e) {
  failed = true;
  console.error(e);
} finally {
  await close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
