// The page's imports run one way: screens -> services -> core. Core imports only core; services
// import core; the screens' kit and every screen import services and core, a screen also the kit
// and its own folder, never
// another screen (it follows one through a service's notice). Nor do the modules form a cycle.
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

// The layer of a file below ui/: core, services, kit, screen:<name>, or root (app.js, which
// wires them all). The generated cryptography bundle is part of the core.
function layerOf(rel) {
  const parts = rel.split('/');
  if (parts.length === 1) return parts[0] === 'crypto-bundle.js' ? 'core' : 'root';
  if (parts[0] === 'core' || parts[0] === 'services') return parts[0];
  if (parts[0] === 'screens') return parts[1] === 'kit' ? 'kit' : `screen:${parts[1]}`;
  return parts[0];
}

// Whether a file in layer `from` may import one in layer `to`.
function mayImport(from, to) {
  if (from === 'root') return true;
  if (from === to) return true;
  if (from === 'core') return false;
  if (from === 'services') return to === 'core';
  if (from === 'kit') return to === 'core' || to === 'services';
  if (from.startsWith('screen:')) return to === 'core' || to === 'services' || to === 'kit';
  return false;
}

// Every import against the arrows, as "from -> to" lines below ui/.
function wrongWay(graph) {
  const bad = [];
  for (const [file, deps] of graph) {
    for (const dep of deps) {
      const a = relative(UI, file);
      const b = relative(UI, dep);
      if (!mayImport(layerOf(a), layerOf(b))) bad.push(`${a} -> ${b}`);
    }
  }
  return bad;
}

function pageGraph() {
  const graph = new Map();
  for (const file of jsFiles(UI)) {
    // The bundler's entry point is build input, not a page module.
    if (relative(UI, file).startsWith('crypto/')) continue;
    const deps = importsOf(readFileSync(file, 'utf8')).map((s) => resolve(dirname(file), s));
    graph.set(file, deps);
  }
  return graph;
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

test('the layers and which way they may import', () => {
  const cases = [
    ['core/wallet/tx.js', 'core', ['core'], ['services', 'kit', 'screen:wallet', 'root']],
    ['crypto-bundle.js', 'core', [], []],
    ['services/account.js', 'services', ['core', 'services'], ['kit', 'screen:dashboard', 'root']],
    ['screens/kit/toast.js', 'kit', ['core', 'services', 'kit'], ['screen:wallet', 'root']],
    ['screens/wallet/send.js', 'screen:wallet', ['core', 'services', 'kit', 'screen:wallet'], ['screen:network', 'root']],
    ['app.js', 'root', ['core', 'services', 'kit', 'screen:earn'], []],
  ];
  for (const [rel, layer, may, mayNot] of cases) {
    assert.equal(layerOf(rel), layer, rel);
    for (const to of may) assert.ok(mayImport(layer, to), `${layer} may import ${to}`);
    for (const to of mayNot) assert.ok(!mayImport(layer, to), `${layer} may not import ${to}`);
  }
});

test('the direction check names an import against the arrows', () => {
  const f = (rel) => join(UI, rel);
  const graph = new Map([
    [f('screens/dashboard/screen.js'), [f('screens/network/screen.js'), f('services/node.js')]],
    [f('services/account.js'), [f('screens/kit/toast.js'), f('core/latest.js')]],
    [f('core/json.js'), [f('core/wallet/exact.js')]],
  ]);
  assert.deepEqual(wrongWay(graph), [
    'screens/dashboard/screen.js -> screens/network/screen.js',
    'services/account.js -> screens/kit/toast.js',
  ]);
});

test('every page import runs with the arrows', () => {
  const graph = pageGraph();
  assert.ok(graph.size > 10, 'the page modules were found');
  assert.deepEqual(wrongWay(graph), []);
});

test('no import cycle among the page modules', () => {
  const graph = pageGraph();
  assert.ok(graph.size > 10, 'the page modules were found');
  const cycle = findCycle(graph);
  assert.equal(cycle && cycle.map((f) => relative(UI, f)).join(' → '), null);
});
