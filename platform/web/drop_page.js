// The page that plays any show file dropped on it or chosen with the picker: one show at a
// time, a new file ending the one before, in the order they came.
import { PictavoShow } from './element.js';

const PAGE_STYLE = `
html,body{margin:0;height:100%;background:#000;color:#ddd;overflow:hidden;font-family:sans-serif}
pictavo-show.pictavo-drop{position:fixed;inset:0;width:auto;height:auto;aspect-ratio:auto}
.pictavo-zone{position:fixed;inset:0;display:flex;flex-direction:column;align-items:center;justify-content:center;
  gap:1em;text-align:center;font-size:20px;padding:1em;z-index:3;background:rgba(0,0,0,.8)}
.pictavo-zone.drag{outline:4px dashed #888;outline-offset:-24px}
.pictavo-zone input{font:16px sans-serif;color:#ddd;max-width:100%}
.pictavo-zone[hidden]{display:none}`;

// How long a show that is told to stop may take to show its closing notice.
const END_WAIT_MS = 3000;

function ended(element) {
  if (element.state !== 'running') return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, END_WAIT_MS);
    element.addEventListener('pictavo-end', () => { clearTimeout(timer); resolve(); }, { once: true });
    element.stop();
  });
}

export function openDropPage(root = document.body) {
  const style = document.createElement('style');
  style.textContent = PAGE_STYLE;
  document.head.appendChild(style);
  const zone = document.createElement('div');
  zone.className = 'pictavo-zone';
  const label = document.createElement('div');
  label.className = 'pictavo-label';
  label.textContent = 'Drop a show file here, or choose one';
  const picker = document.createElement('input');
  picker.type = 'file';
  picker.className = 'pictavo-file';
  zone.append(label, picker);
  root.appendChild(zone);

  let current = null;
  let queue = Promise.resolve();
  const offer = (text) => {
    label.textContent = text;
    picker.value = '';
    zone.hidden = false;
  };

  const play = (file) => {
    queue = queue.then(async () => {
      if (current) {
        await ended(current);
        current.remove();
      }
      const element = new PictavoShow();
      element.className = 'pictavo-drop';
      element.setAttribute('controls', '');
      element.addEventListener('pictavo-start', () => { document.title = element.showName; });
      element.addEventListener('pictavo-end', () => offer('Drop another show file here, or choose one'));
      element.addEventListener('pictavo-error', (e) => offer(e.detail.message));
      current = element;
      zone.hidden = true;
      root.appendChild(element);
      element.focus();
      await element.playFile(file);
    });
  };

  picker.addEventListener('change', () => { if (picker.files.length) play(picker.files[0]); });
  // Anywhere on the page: a file dropped beside the drop zone must not replace the page.
  window.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('drag'); });
  window.addEventListener('dragleave', () => zone.classList.remove('drag'));
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('drag');
    if (e.dataTransfer && e.dataTransfer.files.length) play(e.dataTransfer.files[0]);
  });
  return { get current() { return current; } };
}
