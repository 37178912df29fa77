// pictavo studio's benchmarks in headless Chromium (make bench): the time to add 20 photographs
// dropped onto the strip, until every card shows its picture and until the show of them plays,
// against pictavo make on the same files on every core; then, for that 20-slide show, the time
// from a field change to the rebuilt preview playing (goal under 300 ms), for a field that
// leaves the pictures as they are and for one that converts one picture again.
// usage: node bench.mjs PICTAVO WEB_PLAYER_DIR STUDIO_PHOTOS
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launch } from '../web/browser.mjs';
import { openStudio, startStudio, stopStudio } from './studio_process.mjs';

const [pictavo, webPlayer, photoWriter] = process.argv.slice(2);
const kPhotos = 20, kChanges = 9, kChangeGoalMs = 300;
// Each drop onto a new studio and each pictavo make is timed this many times; the medians count.
const kRuns = 3;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-studio-bench-'));
const photos = path.join(work, 'photos');
execFileSync(photoWriter, [photos, String(kPhotos)]);
const files = fs.readdirSync(photos).sort().map((f) => path.join(photos, f));
let allOk = true;

function makeSeconds(run) {
  const start = performance.now();
  execFileSync(pictavo, ['make', ...files, '--name', 'PHOTOS', '-o', path.join(work, `made-${run}`)], { stdio: 'ignore' });
  return (performance.now() - start) / 1000;
}

const median = (values) => values.slice().sort((a, b) => a - b)[values.length >> 1];

// The photographs dropped after the last card, as from a file manager: the time until every
// card shows its picture, and until the preview of the whole show plays.
async function dropPhotos(page) {
  const chooser = await page.evaluateHandle(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', multiple: true, hidden: true });
    document.body.append(input);
    return input;
  });
  await chooser.uploadFile(...files);
  return page.evaluate(async (input, n) => {
    const player = document.querySelector('#player');
    const playing = new Promise((resolve) => player.addEventListener('pictavo-start', () => resolve(performance.now())));
    const strip = document.querySelector('#cards');
    const transfer = new DataTransfer();
    for (const file of input.files) transfer.items.add(file);
    const box = strip.getBoundingClientRect();
    const start = performance.now();
    strip.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, clientX: box.right - 1, clientY: box.top + 10,
                                                bubbles: true, cancelable: true }));
    await new Promise((resolve) => {
      const done = () => {
        const pictures = [...document.querySelectorAll('.card img')];
        if (pictures.length === n && pictures.every((p) => p.src && p.complete && p.naturalWidth)) resolve();
        else requestAnimationFrame(done);
      };
      done();
    });
    const shown = performance.now();
    return { shown: (shown - start) / 1000, playing: (await playing - start) / 1000 };
  }, chooser, kPhotos);
}

// Milliseconds from a change of the selected slide's field to the rebuilt preview playing.
async function changeToPlaying(page, selector, value) {
  return page.evaluate(async (selector, value) => {
    const player = document.querySelector('#player');
    const field = document.querySelector(selector);
    const playing = new Promise((resolve) => player.addEventListener('pictavo-start', () => resolve(performance.now()),
                                                                     { once: true }));
    const start = performance.now();
    if (field.type === 'checkbox') field.checked = value;
    else field.value = value;
    field.dispatchEvent(new Event('change', { bubbles: true }));
    return (await playing) - start;
  }, selector, value);
}

function summary(times) {
  const sorted = times.slice().sort((a, b) => a - b);
  return { median: sorted[sorted.length >> 1], worst: sorted[sorted.length - 1] };
}

const { browser, close } = await launch();
let studio = null;
try {
  console.log(`== Studio: ${kPhotos} photographs of 1920 x 1280 dropped onto the page, against pictavo make on them ` +
              `(medians of ${kRuns}) ==`);
  const make = [], shown = [], playing = [];
  let page = null;
  for (let run = 0; run < kRuns; run++) {
    make.push(makeSeconds(run));
    if (studio) await stopStudio(studio);
    const dir = path.join(work, `show-${run}`);
    fs.mkdirSync(dir);
    studio = startStudio(pictavo, dir, webPlayer);
    if (page) await page.close();
    ({ page } = await openStudio(browser, await studio.address));
    const dropped = await dropPhotos(page);
    shown.push(dropped.shown);
    playing.push(dropped.playing);
  }
  console.log(`pictavo make: ${median(make).toFixed(2)} s; the studio: every card's picture after ` +
              `${median(shown).toFixed(2)} s (${(median(shown) / median(make)).toFixed(2)} x make), the show playing ` +
              `after ${median(playing).toFixed(2)} s`);

  console.log(`\n== Studio: a field changed to the rebuilt preview playing, ${kPhotos} slides (goal under ${kChangeGoalMs} ms) ==`);
  await page.click('#card-4');
  const durations = [], dithers = [];
  for (let i = 0; i < kChanges; i++) durations.push(await changeToPlaying(page, '#f-duration', i % 2 ? '4' : '3.5'));
  for (let i = 0; i < kChanges; i++) dithers.push(await changeToPlaying(page, '#f-dither', i % 2 === 1));
  for (const [label, times] of [['duration (the pictures as they were)', durations],
                                ['dither (one picture converted again)', dithers]]) {
    const { median: middle, worst } = summary(times);
    console.log(`${label}: median ${middle.toFixed(0)} ms, worst ${worst.toFixed(0)} ms: ` +
                `${middle < kChangeGoalMs ? 'ok' : 'OVER'}`);
    allOk &&= middle < kChangeGoalMs;
  }
} catch (e) {
  allOk = false;
  console.error(e);
  if (studio) console.error(`studio output:\n${studio.output()}`);
} finally {
  await close();
  if (studio) await stopStudio(studio);
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(allOk ? 0 : 1);
