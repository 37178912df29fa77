// The browser tests' common start: a test is skipped (exit 77) only when a piece that make
// builds or installs first is missing, the web player or puppeteer-core.
import fs from 'node:fs';
import path from 'node:path';

export const kSkip = 77;

// The browser helpers of browser.mjs, once the web player in webPlayer and puppeteer-core are there.
export async function browserOrSkip(webPlayer) {
  if (!fs.existsSync(path.join(webPlayer, 'pictavo-show.js'))) {
    console.log(`skipped: no web player in ${webPlayer} (make web builds it)`);
    process.exit(kSkip);
  }
  try {
    return await import('./browser.mjs');
  } catch (e) {
    console.log(`skipped: puppeteer-core is not installed (make deps installs it): ${e.message}`);
    process.exit(kSkip);
  }
}
