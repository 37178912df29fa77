// The page around the WebAssembly player: a black stage with the 320 x 200 picture at 4:3 in
// the middle (scaled by whole pixels first, then smoothly, so every pixel keeps its shape), the
// console's text before and after the show, the start by click or key, full screen, keys for the
// player, the status area as a "pictavo-status" event and a message to a parent frame, and the
// drop page that plays any show file it is given. It is appended to the player's .js, so a page
// needs no other file; PictavoPage.show() and PictavoPage.open() start the two kinds of page.
(function () {
  'use strict';

  var FRAME_W = 320, FRAME_H = 200, ASPECT_W = 320, ASPECT_H = 240;
  var GRAPHICS_MODE = 0x13;
  var NAME_FIELD_OFFSET = 7952, NAME_FIELD_CHARS = 11, NAME_MARKER = 'PICTAVO-NAME';
  var MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4, MOD_CAPS = 8, MOD_NUM = 16;
  var MODIFIER_CODES = ['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                        'MetaLeft', 'MetaRight', 'CapsLock', 'NumLock', 'ScrollLock', 'OSLeft', 'OSRight'];

  var STYLE =
    'html,body{margin:0;height:100%;background:#000;color:#aaa;overflow:hidden}' +
    '#pictavo-stage{position:fixed;inset:0;background:#000}' +
    '#pictavo-screen{position:absolute;display:none;image-rendering:auto}' +
    '#pictavo-console{position:absolute;left:0;right:0;top:0;margin:0;padding:1em;white-space:pre;' +
    'font:16px/1.25 monospace;color:#aaa}' +
    '#pictavo-prompt{position:absolute;inset:0;display:flex;flex-direction:column;align-items:center;' +
    'justify-content:center;gap:1em;font:20px sans-serif;color:#ddd;text-align:center;cursor:pointer}' +
    '#pictavo-prompt input{font:16px sans-serif;color:#ddd}' +
    '#pictavo-prompt.drag{outline:4px dashed #888;outline-offset:-24px}' +
    '#pictavo-fullscreen{position:fixed;right:8px;bottom:8px;font:14px sans-serif;opacity:.6;z-index:2}' +
    '#pictavo-fullscreen:hover{opacity:1}';

  function element(tag, id, parent) {
    var e = document.createElement(tag);
    e.id = id;
    parent.appendChild(e);
    return e;
  }

  // The largest 4:3 rectangle centred in w x h, and the whole-pixel factors of the sharp stage:
  // at least the rectangle's size in each direction.
  function layout(w, h) {
    var pw = w, ph = Math.floor(w * ASPECT_H / ASPECT_W);
    if (ph > h) { ph = h; pw = Math.floor(h * ASPECT_W / ASPECT_H); }
    return { x: Math.floor((w - pw) / 2), y: Math.floor((h - ph) / 2), w: pw, h: ph,
             fx: Math.max(1, Math.ceil(pw / FRAME_W)), fy: Math.max(1, Math.ceil(ph / FRAME_H)) };
  }

  // Console output as a text screen: a clear-screen sequence starts it afresh, colour sequences
  // are dropped.
  function Console(pre) {
    var lines = [];
    this.print = function (text) {
      var cleared = text.lastIndexOf('\x1b[2J');
      if (cleared >= 0) { lines = []; text = text.substring(cleared + 4); }
      lines.push(text.replace(/\x1b\[[0-9;]*[A-Za-z]/g, ''));
      pre.textContent = lines.join('\n');
    };
    this.text = function () { return lines.join('\n'); };
  }

  function Stage(title) {
    var self = this;
    document.title = title;
    var style = document.createElement('style');
    style.textContent = STYLE;
    document.head.appendChild(style);
    var stage = element('div', 'pictavo-stage', document.body);
    var screen = element('canvas', 'pictavo-screen', stage);
    var pre = element('pre', 'pictavo-console', stage);
    this.prompt = element('div', 'pictavo-prompt', stage);
    var button = element('button', 'pictavo-fullscreen', document.body);
    button.textContent = 'Full screen';
    button.addEventListener('click', function (e) { e.stopPropagation(); self.toggleFullscreen(); });
    this.console = new Console(pre);

    // The presented frame, then the screen canvas: the frame blown up by whole pixels, which the
    // browser scales smoothly to the 4:3 rectangle as it composes the page, off the main thread,
    // so a draw never holds up the player's timers.
    var frame = document.createElement('canvas');
    frame.width = FRAME_W;
    frame.height = FRAME_H;
    var frameContext = frame.getContext('2d');
    var image = frameContext.createImageData(FRAME_W, FRAME_H);
    var drawPending = false;
    this.frame = frame;
    this.screen = screen;

    this.drawStats = { draws: 0, ms: 0, worstMs: 0 };
    function draw() {
      var began = performance.now();
      drawPending = false;
      var ratio = window.devicePixelRatio || 1;
      var box = layout(Math.round(stage.clientWidth * ratio), Math.round(stage.clientHeight * ratio));
      screen.style.left = box.x / ratio + 'px';
      screen.style.top = box.y / ratio + 'px';
      screen.style.width = box.w / ratio + 'px';
      screen.style.height = box.h / ratio + 'px';
      if (screen.width !== FRAME_W * box.fx || screen.height !== FRAME_H * box.fy) {
        screen.width = FRAME_W * box.fx;
        screen.height = FRAME_H * box.fy;
      }
      var c = screen.getContext('2d');
      c.imageSmoothingEnabled = false;
      c.drawImage(frame, 0, 0, screen.width, screen.height);
      var took = performance.now() - began;
      self.drawStats.draws++;
      self.drawStats.ms += took;
      self.drawStats.worstMs = Math.max(self.drawStats.worstMs, took);
    }
    function requestDraw() {
      if (!drawPending) { drawPending = true; requestAnimationFrame(draw); }
    }
    window.addEventListener('resize', requestDraw);
    document.addEventListener('fullscreenchange', requestDraw);

    this.showGraphics = function (on) {
      screen.style.display = on ? 'block' : 'none';
      pre.style.display = on ? 'none' : 'block';
      if (on) requestDraw();
    };
    this.present = function (rgba) {
      image.data.set(rgba);
      frameContext.putImageData(image, 0, 0);
      requestDraw();
    };
    this.toggleFullscreen = function () {
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
      else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
    };
  }

  function modifiersOf(e) {
    return (e.shiftKey ? MOD_SHIFT : 0) | (e.ctrlKey ? MOD_CTRL : 0) | (e.altKey ? MOD_ALT : 0) |
           (e.getModifierState && e.getModifierState('CapsLock') ? MOD_CAPS : 0) |
           (e.getModifierState && e.getModifierState('NumLock') ? MOD_NUM : 0);
  }

  function isFullscreenKey(e) {
    return e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'));
  }

  function hasPictureColour(rgba) {
    for (var i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return true;
    return false;
  }

  // One run of the player over a stage: the calls the host makes, and the keys for it.
  function Run(stage) {
    var keys = [], waker = null, self = this;
    this.stage = stage;
    this.running = false;
    this.ended = false;
    // Timings for benchmarks and tests, in performance.now() milliseconds.
    this.ready = false;
    this.stats = { gesture: 0, started: 0, firstPicture: 0, presents: 0, exitCode: null };

    function wake() {
      if (waker) { var w = waker; waker = null; w(); }
    }
    this.key = function (e) {
      keys.push({ code: e.code, modifiers: modifiersOf(e) });
      wake();
    };
    this.hooks = {
      // Timers fire no sooner than asked; rounding up keeps the wait from ending early.
      sleep: function (ms, wakeOnKey) {
        return new Promise(function (resolve) {
          if (wakeOnKey && keys.length) { resolve(); return; }
          var timer = setTimeout(function () { waker = null; resolve(); }, Math.ceil(ms));
          if (wakeOnKey) waker = function () { clearTimeout(timer); resolve(); };
        });
      },
      takeKey: function () { return keys.length ? keys.shift() : null; },
      modeSet: function (mode) { stage.showGraphics(mode === GRAPHICS_MODE); },
      present: function (rgba) {
        self.stats.presents++;
        if (!self.stats.firstPicture && hasPictureColour(rgba)) self.stats.firstPicture = performance.now();
        stage.present(rgba);
      },
      status: function (bytes) {
        // Dispatched at the document, the event bubbles on to the window: listeners on either hear it.
        // The detail is the array of the 16 bytes; detail.bytes names the same array.
        var detail = bytes.slice();
        detail.bytes = detail;
        document.dispatchEvent(new CustomEvent('pictavo-status', { bubbles: true, detail: detail }));
        if (window.parent !== window) window.parent.postMessage({ type: 'pictavo-status', bytes: bytes }, '*');
      },
      end: function (exitCode) {
        self.running = false;
        self.ended = true;
        self.stats.exitCode = exitCode;
        stage.showGraphics(false);
        document.dispatchEvent(new CustomEvent('pictavo-end', { bubbles: true,
                                                                detail: { exitCode: exitCode, text: stage.console.text() } }));
      },
    };
    this.options = function (extra) {
      var options = { pictavo: this.hooks, print: stage.console.print,
                      printErr: function (t) { console.warn(t); } };
      for (var k in extra) options[k] = extra[k];
      return options;
    };
    this.start = function (module) {
      self.running = true;
      self.stats.started = performance.now();
      stage.prompt.style.display = 'none';
      module.callMain([]);
    };
  }

  // Keys: full screen is the page's, every other key is the player's once it runs.
  function listenForKeys(stage, current, onStartKey) {
    window.addEventListener('keydown', function (e) {
      if (isFullscreenKey(e)) {
        e.preventDefault();
        if (!e.repeat) stage.toggleFullscreen();
        return;
      }
      var run = current();
      if (run && run.running) {
        e.preventDefault();
        if (MODIFIER_CODES.indexOf(e.code) < 0) run.key(e);
      } else if (onStartKey && MODIFIER_CODES.indexOf(e.code) < 0 && !e.ctrlKey && !e.altKey && !e.metaKey) {
        e.preventDefault();
        onStartKey();
      }
    });
  }

  function fetchBytes(url) {
    return fetch(url).then(function (r) { return r.ok ? r.arrayBuffer() : null; }, function () { return null; });
  }

  // The page of one show: the player and the show are loaded at once, the show starts at the
  // first click or key.
  function show(options) {
    var stage = new Stage(options.title);
    var run = new Run(stage);
    window.pictavoRun = run;
    stage.prompt.textContent = 'Click or press a key to start';
    var module = null, wanted = false;
    function start() {
      if (run.running || run.ended || wanted) return;
      wanted = true;
      run.stats.gesture = performance.now();
      if (module) run.start(module);
    }
    stage.prompt.addEventListener('click', start);
    listenForKeys(stage, function () { return run; }, start);
    Promise.all([PictavoPlayer(run.options({})), fetchBytes(encodeURIComponent(options.showFile))]).then(function (loaded) {
      module = loaded[0];
      if (loaded[1]) module.FS.writeFile(rootFileName(options.showFile), new Uint8Array(loaded[1]));
      run.ready = true;
      if (wanted) run.start(module);
    }, function (e) { stage.prompt.textContent = loadFailure(e); });
  }

  // The player opens its name and ".exe" cut to 12 characters; a name of 9 to 11 characters
  // keeps only part of the extension, so the show goes into its file system under that name.
  function rootFileName(showFile) { return showFile.substring(0, 12); }

  function loadFailure(e) {
    return 'The player could not be loaded (' + String((e && e.message) || e) + ')' +
           (location.protocol === 'file:' ? '; open the page from a web server, such as python3 -m http.server' : '');
  }

  // The name a dropped show plays under: its name field, else the file name without extension.
  function showName(bytes, fileName) {
    if (bytes.length >= NAME_FIELD_OFFSET + 1 + NAME_FIELD_CHARS && bytes[NAME_FIELD_OFFSET] === NAME_FIELD_CHARS) {
      var text = '';
      for (var i = 1; i <= NAME_FIELD_CHARS; i++) {
        var c = bytes[NAME_FIELD_OFFSET + i];
        if (c < 0x20 || c > 0x7e) { text = null; break; }
        text += String.fromCharCode(c);
      }
      if (text !== null && (text = text.replace(/ +$/, '')) && nameProblem(text) === null) return text;
    }
    var dot = fileName.lastIndexOf('.');
    return dot > 0 ? fileName.substring(0, dot) : fileName;
  }

  // Why a name cannot name a show, or null: the rules of the name field.
  function nameProblem(name) {
    if (!name.trim()) return 'the show name is empty';
    if (name.length > NAME_FIELD_CHARS) return 'the show name "' + name + '" is longer than 11 characters';
    if (/[^\x20-\x7e]/.test(name)) return 'the show name may hold only printable ASCII characters';
    if (/ $/.test(name)) return 'the show name "' + name + '" ends with a blank';
    if (/[\/\\]/.test(name) || name === '.' || name === '..') return '"' + name + '" cannot name a file';
    if (name.substring(0, 3) === 'ZZZ') return 'the show name "' + name + '" begins with ZZZ, which marks an unconfigured player';
    return null;
  }

  // A copy of the player's bytes with the name in the field behind the one marker.
  function stamp(wasm, name) {
    var marker = [];
    for (var i = 0; i < NAME_MARKER.length; i++) marker.push(NAME_MARKER.charCodeAt(i));
    var found = -1, count = 0;
    for (var at = wasm.indexOf(marker[0]); at >= 0; at = wasm.indexOf(marker[0], at + 1)) {
      var j = 1;
      while (j < marker.length && wasm[at + j] === marker[j]) j++;
      if (j === marker.length) { found = at + marker.length; count++; }
    }
    if (count !== 1) throw new Error('the player has ' + count + ' name field markers');
    var copy = new Uint8Array(wasm);
    copy[found] = NAME_FIELD_CHARS;
    for (var k = 0; k < NAME_FIELD_CHARS; k++) copy[found + 1 + k] = k < name.length ? name.charCodeAt(k) : 0x20;
    return copy;
  }

  // The page that plays any show file dropped on it or chosen with the picker.
  function open(options) {
    var stage = new Stage(options.title || 'Pictavo');
    var run = null;
    var wasm = fetchBytes(options.wasmFile || 'pictavo-web.wasm');
    var prompt = stage.prompt;
    var label = document.createElement('div');
    label.textContent = 'Drop a show file here, or choose one';
    var picker = document.createElement('input');
    picker.type = 'file';
    picker.id = 'pictavo-file';
    prompt.appendChild(label);
    prompt.appendChild(picker);
    listenForKeys(stage, function () { return run; }, null);

    function play(file) {
      if (run && run.running) return;
      Promise.all([file.arrayBuffer(), wasm]).then(function (loaded) {
        var bytes = new Uint8Array(loaded[0]);
        var name = showName(bytes, file.name);
        var problem = nameProblem(name);
        if (problem) { label.textContent = file.name + ': ' + problem; return; }
        if (!loaded[1]) { label.textContent = loadFailure('pictavo-web.wasm was not found'); return; }
        document.title = name;
        run = new Run(stage);
        run.stats.gesture = performance.now();
        window.pictavoRun = run;
        return PictavoPlayer(run.options({ wasmBinary: stamp(new Uint8Array(loaded[1]), name) })).then(function (module) {
          module.FS.writeFile(rootFileName(name + '.exe'), bytes);
          run.start(module);
        });
      }).catch(function (e) { label.textContent = String(e.message || e); });
    }
    picker.addEventListener('change', function () { if (picker.files.length) play(picker.files[0]); });
    // Anywhere on the page: a file dropped beside the drop zone must not replace the page.
    window.addEventListener('dragover', function (e) { e.preventDefault(); prompt.classList.add('drag'); });
    window.addEventListener('dragleave', function () { prompt.classList.remove('drag'); });
    window.addEventListener('drop', function (e) {
      e.preventDefault();
      prompt.classList.remove('drag');
      if (e.dataTransfer && e.dataTransfer.files.length) play(e.dataTransfer.files[0]);
    });
    // After a show has ended, the page offers itself for the next one.
    window.addEventListener('pictavo-end', function () {
      label.textContent = 'Drop another show file here, or choose one';
      picker.value = '';
      prompt.style.display = 'flex';
      prompt.style.top = 'auto';
    });
  }

  window.PictavoPage = { show: show, open: open, layout: layout, stamp: stamp, showName: showName };
})();
