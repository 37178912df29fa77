// The browser player's benchmarks in headless Chromium (make bench): the time from the start
// gesture to the first picture, each effect's wall time against its nominal time (the effect
// timing program on the browser host), the CPU time of the whole browser while a slide is held,
// the same for a page of three elements holding a slide and running effects back to back, the
// bytes a page of one and of three shows fetches, and the size of the player's .wasm and .js as
// a server would send them compressed.
// usage: node bench.mjs PICTAVO MAKE_WEB_SHOW WEB_PLAYER_DIR EFFECT_BENCH_DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, sleep } from './browser.mjs';

const [pictavo, maker, webPlayer, effectBench] = process.argv.slice(2);
const kStarts = 5, kHeldSeconds = 5;
const kFirstPictureGoalMs = 300, kHeldCpuGoal = 0.02, kSizeGoalBytes = 300 * 1024;
// Per element on the page of three: a held slide, and effects back to back.
const kThreeHeldGoal = 0.01, kThreeEffectsGoal = 0.05;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pictavo-browser-bench-'));
const show = path.join(work, 'WEBBENCH.exe'), site = path.join(work, 'site');
execFileSync(maker, ['bench', show]);
execFileSync(pictavo, ['web', show, '-o', site, '--web-player', webPlayer]);
const effects = path.join(work, 'EFFECTS.exe'), three = path.join(work, 'three');
execFileSync(maker, ['effects', effects]);
execFileSync(pictavo, ['web', show, effects, '-o', three, '--web-player', webPlayer], { stdio: 'ignore' });
// Three elements of one show, for the held slides, and three of the effects, which loop.
const element = (src, id) => `<pictavo-show id="${id}" src="${src}" style="width:300px" loop></pictavo-show>`;
for (const [name, src] of [['held.html', 'WEBBENCH.exe'], ['effects.html', 'EFFECTS.exe']])
  fs.writeFileSync(path.join(three, name), '<!DOCTYPE html><meta charset="utf-8"><script type="module" src="pictavo-show.js"></script>' +
                   ['a', 'b', 'c'].map((id) => element(src, id)).join(''));
let allOk = true;

// CPU seconds (user and system) of a process and all its descendants.
function treeCpuSeconds(rootPid) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = text.substring(text.lastIndexOf(')') + 2).split(' ');
      stats.set(Number(entry), { ppid: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / ticks });
    } catch {}
  }
  let total = 0;
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    if (stats.has(pid)) total += stats.get(pid).cpu;
    for (const [child, s] of stats) if (s.ppid === pid) todo.push(child);
  }
  return total;
}

// Share of a core that the browser's processes take over kHeldSeconds.
async function cpuShare(browser) {
  const pid = browser.process().pid;
  const cpu0 = treeCpuSeconds(pid), wall0 = performance.now();
  await sleep(kHeldSeconds * 1000);
  return (treeCpuSeconds(pid) - cpu0) / ((performance.now() - wall0) / 1000);
}

async function startShow(browser, url, beforeStart) {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  // The player and the show are loaded while the page waits for its gesture.
  await page.waitForFunction(() => document.querySelector('pictavo-show').state === 'ready', { timeout: 10000 });
  if (beforeStart) await beforeStart();
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('pictavo-show').stats.firstPicture > 0, { timeout: 10000 });
  return page;
}

// The bytes a page fetches until its elements are ready, counted as the server sent them.
async function fetchedBytes(browser, url, count) {
  const page = await browser.newPage();
  const bytes = new Map();
  page.on('response', async (r) => {
    try { bytes.set(r.url(), (bytes.get(r.url()) || 0) + (await r.buffer()).length); } catch {}
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction((n) => [...document.querySelectorAll('pictavo-show')].filter((e) => e.state === 'ready').length === n,
                             { timeout: 10000 }, count);
  await sleep(200);
  await page.close();
  return bytes;
}

// CPU share of the page of three, all started, per element.
async function threeShare(browser, url) {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => [...document.querySelectorAll('pictavo-show')].every((e) => e.state === 'ready'), { timeout: 10000 });
  await page.evaluate(() => document.querySelectorAll('pictavo-show').forEach((e) => e.play()));
  await page.waitForFunction(() => [...document.querySelectorAll('pictavo-show')].every((e) => e.stats && e.stats.firstPicture > 0),
                             { timeout: 10000 });
  await sleep(1000);
  const share = await cpuShare(browser);
  await page.close();
  return share / 3;
}

const siteServer = await serve(site), benchServer = await serve(effectBench), threeServer = await serve(three);
const { browser, close } = await launch();
try {
  console.log('== Browser: start to first picture, CPU while a slide is held ==');
  const starts = [];
  let page = null, idle = 0;
  for (let i = 0; i < kStarts; i++) {
    if (page) await page.close();
    const last = i === kStarts - 1;
    page = await startShow(browser, siteServer.url, last ? async () => { await sleep(1000); idle = await cpuShare(browser); } : null);
    starts.push(await page.evaluate(() => {
      const stats = document.querySelector('pictavo-show').stats;
      return stats.firstPicture - stats.gesture;
    }));
  }
  starts.sort((a, b) => a - b);
  const worst = starts[starts.length - 1];
  console.log(`first picture after the key: median ${starts[kStarts >> 1].toFixed(1)} ms, worst ${worst.toFixed(1)} ms ` +
              `(goal under ${kFirstPictureGoalMs} ms): ${worst < kFirstPictureGoalMs ? 'ok' : 'OVER'}`);
  allOk &&= worst < kFirstPictureGoalMs;

  await sleep(1000);
  const share = await cpuShare(browser);
  console.log(`held slide: the browser's processes took ${(share * 100).toFixed(2)} % of a core over ${kHeldSeconds} s ` +
              `(goal under ${kHeldCpuGoal * 100} %): ${share < kHeldCpuGoal ? 'ok' : 'OVER'}; ` +
              `the same page before its start: ${(idle * 100).toFixed(2)} %`);
  allOk &&= share < kHeldCpuGoal;
  await page.close();

  console.log('\n== Browser: effects, wall time against nominal machine time ==');
  page = await browser.newPage();
  await page.goto(benchServer.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.pictavoRun && window.pictavoRun.ready, { timeout: 10000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.pictavoRun.ended, { timeout: 120000, polling: 500 });
  const result = await page.evaluate(() => ({ exitCode: window.pictavoRun.stats.exitCode,
                                              text: window.pictavoRun.consoleText() }));
  console.log(result.text.trim());
  allOk &&= result.exitCode === 0;
  await page.close();

  console.log('\n== Browser: three elements on one page ==');
  const heldShare = await threeShare(browser, `${threeServer.url}held.html`);
  const effectsShare = await threeShare(browser, `${threeServer.url}effects.html`);
  console.log(`holding a slide: ${(heldShare * 100).toFixed(2)} % of a core per element (goal under ${kThreeHeldGoal * 100} %): ` +
              `${heldShare < kThreeHeldGoal ? 'ok' : 'OVER'}`);
  console.log(`effects back to back: ${(effectsShare * 100).toFixed(2)} % of a core per element ` +
              `(goal under ${kThreeEffectsGoal * 100} %): ${effectsShare < kThreeEffectsGoal ? 'ok' : 'OVER'}`);
  allOk &&= heldShare < kThreeHeldGoal && effectsShare < kThreeEffectsGoal;
  for (const [label, url, count] of [['one show', siteServer.url, 1], ['three shows', `${threeServer.url}held.html`, 3]]) {
    const bytes = await fetchedBytes(browser, url, count);
    const wasm = [...bytes.keys()].filter((u) => u.endsWith('.wasm')).length;
    const total = [...bytes.values()].reduce((a, b) => a + b, 0);
    console.log(`a page of ${label}: ${total} bytes in ${bytes.size} files, the .wasm fetched ${wasm} time(s)`);
    allOk &&= wasm === 1;
  }

  console.log('\n== Browser: the player\'s size ==');
  let total = 0;
  for (const name of ['pictavo-web.wasm', 'pictavo-show.js']) {
    const bytes = fs.readFileSync(path.join(webPlayer, name));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    const brotli = zlib.brotliCompressSync(bytes).length;
    total += gzip;
    console.log(`${name}: ${bytes.length} bytes, ${gzip} gzip, ${brotli} brotli`);
  }
  console.log(`together ${total} bytes gzip (goal under ${kSizeGoalBytes}): ${total < kSizeGoalBytes ? 'ok' : 'OVER'}`);
  allOk &&= total < kSizeGoalBytes;
} finally {
  await close();
  siteServer.close();
  benchServer.close();
  threeServer.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(allOk ? 0 : 1);
