// The page's modules form no import cycle: a model never imports a screen
// back, and a screen that follows another does so through a notice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = fileURLToPath(new URL('../../ui', import.meta.url));
// Generated bundles have no relative imports worth reading.
const SKIP = new Set(['crypto-bundle.js']);

function jsFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return jsFiles(p);
    return e.name.endsWith('.js') && !SKIP.has(e.name) ? [p] : [];
  });
}

// Static `import … from '…'`, `import '…'` and `export … from '…'` with a relative specifier.
const SPEC = /^\s*(?:import|export)\b[^'"]*?(?:\bfrom\s*)?['"](\.{1,2}\/[^'"]+)['"]/gm;

function importsOf(text) {
  return [...text.matchAll(SPEC)].map((m) => m[1]);
}

// One cycle as a list of files (first repeated last), or null.
function findCycle(graph) {
  const state = new Map();
  const stack = [];
  const visit = (n) => {
    state.set(n, 'open');
    stack.push(n);
    for (const m of graph.get(n) ?? []) {
      if (state.get(m) === 'open') return [...stack.slice(stack.indexOf(m)), m];
      if (!state.has(m)) {
        const found = visit(m);
        if (found) return found;
      }
    }
    stack.pop();
    state.set(n, 'done');
    return null;
  };
  for (const n of graph.keys()) {
    if (!state.has(n)) {
      const found = visit(n);
      if (found) return found;
    }
  }
  return null;
}

test('the reader finds every form of relative import and nothing else', () => {
  const text = [
    "import { a } from './a.js';",
    "import * as b from '../b.js';",
    "import './c.js';",
    "export { d } from './d.js';",
    'import {\n  e,\n  f,\n} from "./e.js";',
    "import { g } from 'node:fs';",
    "// import { h } from './h.js';",
    "const i = await import('./i.js');",
  ].join('\n');
  assert.deepEqual(importsOf(text), ['./a.js', '../b.js', './c.js', './d.js', './e.js']);
});

test('the cycle finder', () => {
  const g = (edges) => new Map(Object.entries(edges));
  assert.equal(findCycle(g({ a: ['b'], b: ['c'], c: [] })), null);
  assert.deepEqual(findCycle(g({ a: ['b'], b: ['c'], c: ['a'] })), ['a', 'b', 'c', 'a']);
  assert.deepEqual(findCycle(g({ a: ['a'] })), ['a', 'a']);
  assert.equal(findCycle(g({ a: ['b', 'c'], b: ['d'], c: ['d'], d: [] })), null, 'a diamond is no cycle');
});

test('no import cycle among the page modules', () => {
  const graph = new Map();
  for (const file of jsFiles(UI)) {
    const deps = importsOf(readFileSync(file, 'utf8')).map((s) => resolve(dirname(file), s));
    graph.set(file, deps);
  }
  assert.ok(graph.size > 10, 'the page modules were found');
  const cycle = findCycle(graph);
  assert.equal(cycle && cycle.map((f) => relative(UI, f)).join(' → '), null);
});
