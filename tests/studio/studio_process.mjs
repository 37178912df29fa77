// A pictavo studio for the browser tests and the benchmark: started on a folder (on a free port,
// its default) with the page from the source tree and the built web player, its address read
// from what it prints.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const kPageDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tools/studio/page');

// { child, address (a promise of the printed address), exited (a promise of { code, signal, text }),
// output() (all it printed so far) }.
export function startStudio(pictavo, dir, webPlayer) {
  const env = { ...process.env, PICTAVO_STUDIO_PAGE: kPageDir, PICTAVO_WEB_PLAYER: webPlayer };
  const child = spawn(pictavo, ['studio', dir, '--no-browser'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let text = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, text })));
  const address = new Promise((resolve, reject) => {
    const look = (chunk) => {
      text += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}/.exec(text);
      if (found) resolve(found[0]);
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    exited.then(({ code }) => reject(new Error(`the studio exited (${code}) before printing its address: ${text}`)));
  });
  address.catch(() => {});  // a studio that is meant to exit is awaited through `exited`
  return { child, address, exited, output: () => text };
}

// Ends a studio that still runs with Ctrl+C's signal, and waits for it.
export async function stopStudio(studio) {
  if (studio.child.exitCode === null && studio.child.signalCode === null) studio.child.kill('SIGINT');
  return studio.exited;
}

// The page of a studio, its token exchanged and its state loaded; errors collects script errors.
export async function openStudio(browser, address) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready]', { timeout: 15000 });
  return { page, errors };
}
