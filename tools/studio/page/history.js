// Undo and redo over whole states of the show: each change pushes the state after it, undo and
// redo walk the list, and the saved state is remembered so that the page knows whether there are
// unsaved changes.

// Older states beyond this many are forgotten; a show's state is a few kilobytes.
export const kHistoryLength = 500;

export class History {
  #states;
  #at = 0;
  #saved = 0;  // index of the saved state, or -1 once it has been forgotten or overwritten

  constructor(initial, length = kHistoryLength) {
    this.#states = [initial];
    this.length = length;
  }

  get current() { return this.#states[this.#at]; }
  get canUndo() { return this.#at > 0; }
  get canRedo() { return this.#at < this.#states.length - 1; }
  get dirty() { return this.#at !== this.#saved; }

  // A change: the states after the current one (what undo left) are dropped. A state equal to
  // the current one is no change and is not pushed.
  push(state) {
    if (state === this.current) return false;
    if (this.#saved > this.#at) this.#saved = -1;
    this.#states.splice(this.#at + 1, Infinity, state);
    this.#at++;
    if (this.#states.length > this.length) {
      const over = this.#states.length - this.length;
      this.#states.splice(0, over);
      this.#at -= over;
      this.#saved = this.#saved >= over ? this.#saved - over : -1;
    }
    return true;
  }

  undo() {
    if (this.canUndo) this.#at--;
    return this.current;
  }

  redo() {
    if (this.canRedo) this.#at++;
    return this.current;
  }

  // The current state is the one on disk.
  markSaved() { this.#saved = this.#at; }
}
