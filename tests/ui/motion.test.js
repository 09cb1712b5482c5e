// Nothing on the page moves for longer than it takes to show a change. The window paints on the
// CPU, so an animation that never ends repaints the window for as long as the app runs, taking
// those cycles from the miner. Read from the style sheet and the page's scripts as written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = fileURLToPath(new URL('../../ui', import.meta.url));
const MAX_TRANSITION_S = 0.3;
const MAX_ANIMATION_S = 1;
const MAX_ITERATIONS = 3;

/** The rules of a style sheet as `{ selector, decls: [[property, value]] }`, innermost blocks only. */
function cssRules(text) {
  const plain = text.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules = [];
  for (const m of plain.matchAll(/([^{}]*)\{([^{}]*)\}/g)) {
    const decls = m[2].split(';').map((d) => d.trim()).filter(Boolean).map((d) => {
      const i = d.indexOf(':');
      return [d.slice(0, i).trim().toLowerCase(), d.slice(i + 1).trim().toLowerCase()];
    });
    rules.push({ selector: m[1].trim(), decls });
  }
  return rules;
}

const seconds = (t) => (t.endsWith('ms') ? Number(t.slice(0, -2)) / 1000 : Number(t.slice(0, -1)));

/** What is wrong with one declaration, or null: endless or long animations, long transitions. */
function motionFault([prop, value]) {
  if (prop.startsWith('transition') && prop !== 'transition-property' && prop !== 'transition-timing-function') {
    const longest = Math.max(0, ...[...value.matchAll(/(?<![\w.-])(\d*\.?\d+m?s)\b/g)].map((m) => seconds(m[1])));
    return longest > MAX_TRANSITION_S ? `a transition of ${longest} s` : null;
  }
  if (!prop.startsWith('animation') || value === 'none') return null;
  if (/\binfinite\b/.test(value)) return 'an endless animation';
  if (prop === 'animation-iteration-count' || prop === 'animation') {
    // In the shorthand a bare number is the iteration count.
    const counts = [...value.matchAll(/(?<![\w.#-])(\d*\.?\d+)(?![\w.%])/g)].map((m) => Number(m[1]));
    const count = Math.max(1, ...counts);
    if (count > MAX_ITERATIONS) return `an animation repeated ${count} times`;
    if (prop === 'animation') {
      const times = [...value.matchAll(/(?<![\w.-])(\d*\.?\d+m?s)\b/g)].map((m) => seconds(m[1]));
      const total = (times[0] ?? 0) * count + (times[1] ?? 0);
      if (total > MAX_ANIMATION_S) return `an animation running ${total} s`;
    }
  }
  if (prop === 'animation-duration') {
    const longest = Math.max(0, ...[...value.matchAll(/(\d*\.?\d+m?s)\b/g)].map((m) => seconds(m[1])));
    if (longest > MAX_ANIMATION_S) return `an animation of ${longest} s`;
  }
  return null;
}

function sheetFaults(text) {
  return cssRules(text).flatMap((r) => r.decls.map((d) => [r.selector, d, motionFault(d)])).filter(([, , f]) => f);
}

test('the check itself tells endless and long motion from short feedback', () => {
  const cases = [
    ['.a { animation: pulse 1.6s ease-in-out infinite; }', 1],
    ['.a { animation-iteration-count: infinite; }', 1],
    ['.a { animation: spin .2s linear 20; }', 1],
    ['.a { animation: fade 2s; }', 1],
    ['.a { animation-duration: 4s; }', 1],
    ['.a { transition: opacity 2s ease; }', 1],
    ['.a { transition-duration: 800ms; }', 1],
    ['@media (x) { .a { animation: glow 1s infinite alternate; } }', 1],
    ['.a { transition: background .15s, color 150ms; animation: none; }', 0],
    ['.a { animation: pop .3s ease-out 2; transition: width .2s ease-out .05s; }', 0],
    ['.a { background: rgba(1,2,3,.5); margin: 10px 2s; } /* animation: x infinite */', 0],
  ];
  for (const [css, faults] of cases) assert.equal(sheetFaults(css).length, faults, css);
});

test('the style sheet has no endless animation and no long transition', () => {
  const faults = sheetFaults(readFileSync(join(UI, 'style.css'), 'utf8'));
  assert.deepEqual(faults.map(([sel, [p, v], f]) => `${sel} { ${p}: ${v} }: ${f}`), []);
});

function jsFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return jsFiles(p);
    return e.name.endsWith('.js') && e.name !== 'crypto-bundle.js' ? [p] : [];
  });
}

test('the live signs are still: nothing styles or moves them from a script', () => {
  const css = readFileSync(join(UI, 'style.css'), 'utf8');
  const signs = cssRules(css).filter((r) => /\.live\b/.test(r.selector));
  assert.ok(signs.length > 0, 'the style sheet draws the live signs');
  for (const r of signs) {
    for (const [p, v] of r.decls) assert.ok(!p.startsWith('animation') || v === 'none', `${r.selector} { ${p}: ${v} }`);
  }
  const html = readFileSync(join(UI, 'index.html'), 'utf8');
  const liveIds = [...html.matchAll(/<[^>]*\bid="([^"]+)"[^>]*class="[^"]*\blive\b/g)].map((m) => m[1]);
  assert.ok(liveIds.length >= 2, 'the page has its live signs');
  // A sign may be shown and hidden; a script that animates anything, or blinks a sign on a
  // timer, brings the endless repaint back.
  for (const file of jsFiles(UI)) {
    const text = readFileSync(file, 'utf8');
    assert.doesNotMatch(text, /\.animate\(|style\.animation|animationIterationCount|@keyframes/, file);
    assert.doesNotMatch(text, /\binfinite\b/, file);
  }
});
