// One run of the player in an element, from power-on to its end: the calls the browser host
// makes (Module.pictavo), the keys queued for it, and its machine clock.
import { MachineClock } from './machine_clock.js';

function hasPictureColour(rgba) {
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return true;
  return false;
}

export class ShowRun {
  #keys = [];

  // screen draws; events: { status(bytes), end(exitCode) }; startCentiseconds: the time of day
  // the PC starts at, or null for the local time.
  constructor(screen, events, startCentiseconds) {
    this.screen = screen;
    this.clock = new MachineClock(() => this.#keys.length > 0);
    this.running = false;
    this.ended = false;
    // Timings for benchmarks and tests, in performance.now() milliseconds.
    this.stats = { gesture: 0, started: 0, firstPicture: 0, presents: 0, exitCode: null };
    const run = this;
    this.hooks = {
      now: () => run.clock.now(),
      startCentiseconds: () => (startCentiseconds === null ? -1 : startCentiseconds),
      sleep: (ms, wakeOnKey) => run.clock.sleep(ms, wakeOnKey),
      takeKey: () => run.#keys.shift() || null,
      modeSet: (graphics) => screen.showGraphics(graphics),
      present: (rgba) => {
        run.stats.presents++;
        if (!run.stats.firstPicture && hasPictureColour(rgba)) run.stats.firstPicture = performance.now();
        screen.present(rgba);
      },
      status: (bytes) => events.status(bytes),
      end: (exitCode) => {
        run.running = false;
        run.ended = true;
        run.stats.exitCode = exitCode;
        screen.showGraphics(false);
        events.end(exitCode);
      },
    };
  }

  key(record) {
    this.#keys.push(record);
    this.clock.keyArrived();
  }

  start(player) {
    this.running = true;
    this.stats.started = performance.now();
    player.callMain([]);
  }

  // Leaves the run where it stands for good (the element plays again or goes away).
  abandon() {
    this.running = false;
    this.clock.abandon();
    for (const name of ['modeSet', 'present', 'status', 'end']) this.hooks[name] = () => {};
  }
}
