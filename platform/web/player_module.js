// The WebAssembly player: fetched and compiled once for the page, however many elements play,
// and instantiated afresh for every run (a run ends for good, so playing again powers on a new
// PC). The loader that emscripten writes, PictavoPlayer, stands before this module in the
// bundle that pages load.
/* global PictavoPlayer */

// Where the player's .wasm comes from: beside this script, unless the page says otherwise (a
// page of one file carries it as a data: URL).
export const playerSource = { url: null };
let compiled = null;

async function fetchOk(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  return response;
}

// A server that sends the .wasm under another type defeats streaming compilation only.
async function compile(url) {
  try {
    return await WebAssembly.compileStreaming(fetchOk(url));
  } catch (e) {
    if (!(e instanceof TypeError)) throw e;
    return WebAssembly.compile(await (await fetchOk(url)).arrayBuffer());
  }
}

export function compiledPlayer() {
  if (!compiled) {
    const url = playerSource.url || new URL('pictavo-web.wasm', import.meta.url).href;
    compiled = compile(url);
    compiled.catch(() => { compiled = null; });  // a later element tries again
  }
  return compiled;
}

// A new instance of the player with the page's side of the host calls; the player's console
// output goes to print.
export async function newPlayer(hooks, print) {
  const module = await compiledPlayer();
  return PictavoPlayer({
    pictavo: hooks,
    print,
    printErr: (text) => console.warn(text),
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(module, imports).then((instance) => done(instance, module));
      return {};
    },
  });
}

// Copies bytes into the instance's memory for a call, and frees them after.
function withBytes(player, bytes, call) {
  const at = player._malloc(Math.max(1, bytes.length));
  try {
    player.HEAPU8.set(bytes, at);
    return call(at);
  } finally {
    player._free(at);
  }
}

function withText(player, text, call) {
  return withBytes(player, new TextEncoder().encode(text + '\0'), call);
}

// The show checked and the player named after it by the player's own rules: { name } or
// { problem } (a line saying why the file cannot play).
export function nameShow(player, bytes, fileName, givenName) {
  const kTextBytes = 512;
  return withBytes(player, bytes, (show) => withText(player, fileName, (file) => withText(player, givenName || '',
    (given) => withBytes(player, new Uint8Array(kTextBytes), (text) => {
      const ok = player._pictavo_page_name_show(show, bytes.length, file, given, text, kTextBytes);
      const line = player.UTF8ToString(text);
      return ok ? { name: line } : { problem: line };
    }))));
}

// The first slide's picture as RGBA of the frame's size, or null.
export function firstSlide(player, bytes, frameBytes) {
  return withBytes(player, bytes, (show) => withBytes(player, new Uint8Array(frameBytes), (rgba) =>
    player._pictavo_page_first_slide(show, bytes.length, rgba) ? player.HEAPU8.slice(rgba, rgba + frameBytes) : null));
}

// The largest file that can be a show, so that a larger one is refused before it is read.
let largest = null;
export function largestShowBytes() {
  if (!largest) {
    largest = newPlayer({}, () => {}).then((player) => player._pictavo_page_largest_show());
    largest.catch(() => { largest = null; });
  }
  return largest;
}
