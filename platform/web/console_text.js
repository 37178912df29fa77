// The player's console output as the text screen shows it: a clear-screen sequence starts it
// afresh, colour and cursor sequences are dropped.
export class ConsoleText {
  #lines = [];

  // Adds one line of output; returns the whole screen's text.
  print(text) {
    const cleared = text.lastIndexOf('\x1b[2J');
    if (cleared >= 0) {
      this.#lines = [];
      text = text.substring(cleared + 4);
    }
    this.#lines.push(text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''));
    return this.text();
  }

  clear() { this.#lines = []; }

  text() { return this.#lines.join('\n'); }
}
