// An element's machine time: the page's clock with the paused spans taken out, so a show that
// was out of view or in a hidden tab goes on where it stood, and the player's waits, which hold
// while it is paused. Time and timers are given, so the Node tests drive them by hand.
export class MachineClock {
  #wallNow;
  #timers;
  #origin;
  #pausedAt = null;
  #pausedTotal = 0;
  #wait = null;  // the player's one pending wait: { deadline, wakeOnKey, resolve, timer }
  #keysWaiting;
  #abandoned = false;

  // keysWaiting tells whether a key is queued for the player.
  constructor(keysWaiting, wallNow = () => performance.now(), timers = { set: (f, ms) => setTimeout(f, ms), clear: (t) => clearTimeout(t) }) {
    this.#keysWaiting = keysWaiting;
    this.#wallNow = wallNow;
    this.#timers = timers;
    this.#origin = wallNow();
  }

  // Milliseconds of machine time since the clock began.
  now() {
    const wall = this.#pausedAt ?? this.#wallNow();
    return wall - this.#origin - this.#pausedTotal;
  }

  get paused() { return this.#pausedAt !== null; }

  pause() {
    if (this.paused) return;
    this.#pausedAt = this.#wallNow();
    if (this.#wait) this.#clearTimer();
  }

  resume() {
    if (!this.paused) return;
    this.#pausedTotal += this.#wallNow() - this.#pausedAt;
    this.#pausedAt = null;
    if (this.#wait) {
      if (this.#wait.wakeOnKey && this.#keysWaiting()) this.#finish();
      else this.#arm();
    }
  }

  // A wait of ms machine milliseconds, which a key ends early when wakeOnKey is set. Timers fire
  // no sooner than asked; rounding up keeps the wait from ending early.
  sleep(ms, wakeOnKey) {
    return new Promise((resolve) => {
      if (this.#abandoned) return;
      if (wakeOnKey && this.#keysWaiting() && !this.paused) {
        resolve();
        return;
      }
      this.#wait = { deadline: this.now() + ms, wakeOnKey, resolve, timer: null };
      if (!this.paused) this.#arm();
    });
  }

  // A key has been queued: a wait that a key ends, ends now (or when the clock goes on).
  keyArrived() {
    if (this.#wait && this.#wait.wakeOnKey && !this.paused) this.#finish();
  }

  // The player's run is over for good: no wait ever ends again.
  abandon() {
    this.#abandoned = true;
    if (this.#wait) this.#clearTimer();
    this.#wait = null;
  }

  #arm() {
    const left = Math.max(0, Math.ceil(this.#wait.deadline - this.now()));
    this.#wait.timer = this.#timers.set(() => this.#finish(), left);
  }

  #clearTimer() {
    if (this.#wait.timer !== null) this.#timers.clear(this.#wait.timer);
    this.#wait.timer = null;
  }

  #finish() {
    const wait = this.#wait;
    this.#clearTimer();
    this.#wait = null;
    wait.resolve();
  }
}
