// The caller's place for the run-time's error report: Chromium and Firefox name each WebAssembly
// frame with its byte offset in the .wasm file, which is the place in the player's file. The
// offset is counted from __executable_start (see web_host.cpp); 0 when no frame gives one.
mergeInto(LibraryManager.library, {
  emscripten_return_address__deps: [],
  emscripten_return_address: function (level) {
    var frames = new Error().stack.split('\n');
    if (frames[0] == 'Error') frames.shift();
    var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frames[level + 2] || '');
    return match ? (Module.pictavoCodeOrigin || 0) + parseInt(match[1], 16) : 0;
  },
});
