// The page of the effect timing program (make bench): the program runs on the first key or
// click, and its run stays where the benchmark reads it (window.pictavoRun).
import { ConsoleText } from './console_text.js';
import { newPlayer, playerSource } from './player_module.js';
import { Screen } from './screen.js';
import { ShowRun } from './show_run.js';

playerSource.url = new URL('pictavo-web-effect-bench.wasm', import.meta.url).href;
const host = document.createElement('div');
host.style.cssText = 'position:fixed;inset:0;background:#000';
document.body.appendChild(host);
const screen = new Screen(host, host.attachShadow({ mode: 'open' }));
const text = new ConsoleText();
const run = new ShowRun(screen, { status() {}, end() {} }, null);
run.consoleText = () => text.text();
window.pictavoRun = run;
const player = await newPlayer(run.hooks, (line) => screen.setConsole(text.print(line)));
run.ready = true;
screen.setPrompt('Click or press a key to start');
const start = () => {
  if (run.running || run.ended) return;
  screen.setPrompt('');
  run.stats.gesture = performance.now();
  run.start(player);
};
addEventListener('keydown', start);
addEventListener('click', start);
