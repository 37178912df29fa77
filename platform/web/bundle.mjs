// Joins the page's ES modules into the one module script that pages load (pictavo-show.js):
// the player's loader that emscripten writes (a plain script) first, then every module once,
// each after the modules it imports, without its import lines and export keywords; the entry's
// re-exports stay the bundle's exports. The modules share one scope, so a top-level name
// declared twice is refused.
// usage: node bundle.mjs OUT LOADER ENTRY
import fs from 'node:fs';
import path from 'node:path';

const [out, loader, entry] = process.argv.slice(2);
const IMPORT = /^import\s+\{[^}]*\}\s+from\s+'(\.\/[^']+)';\s*$/gm;
const REEXPORT = /^export\s+\{([^}]*)\}\s+from\s+'(\.\/[^']+)';\s*$/gm;
const DECLARED = /^(?:export\s+)?(?:async\s+)?(?:function\*?|class|const|let|var)\s+([A-Za-z_$][\w$]*)/gm;

const order = [], seen = new Set(), exported = [];
function visit(file) {
  if (seen.has(file)) return;
  seen.add(file);
  const text = fs.readFileSync(file, 'utf8');
  for (const [, dep] of text.matchAll(IMPORT)) visit(path.resolve(path.dirname(file), dep));
  for (const [, names, dep] of text.matchAll(REEXPORT)) {
    visit(path.resolve(path.dirname(file), dep));
    if (file === path.resolve(entry)) exported.push(...names.split(',').map((n) => n.trim()).filter(Boolean));
  }
  order.push(file);
}
visit(path.resolve(entry));

const owners = new Map();
// The loader's own exports for CommonJS and AMD are dropped: the bundle is a module, and a
// page's AMD loader must not be handed the player.
const parts = [fs.readFileSync(loader, 'utf8').replace(/\nif \(typeof exports === 'object' && typeof module === 'object'\)[\s\S]*$/, '\n')];
for (const file of order) {
  const text = fs.readFileSync(file, 'utf8').replace(IMPORT, '').replace(REEXPORT, '');
  for (const [, name] of text.matchAll(DECLARED)) {
    if (owners.has(name)) {
      console.error(`bundle: ${name} is declared in ${owners.get(name)} and ${path.basename(file)}`);
      process.exit(1);
    }
    owners.set(name, path.basename(file));
  }
  parts.push(`// --- ${path.basename(file)}\n` + text.replace(/^export\s+(?=(?:async\s+)?(?:function|class|const|let|var)\b)/gm, ''));
}
if (exported.length) parts.push(`export { ${exported.join(', ')} };\n`);
const temporary = `${out}.tmp`;
fs.writeFileSync(temporary, parts.join('\n'));
fs.renameSync(temporary, out);
