// Reads the page's own source text for checks that look across files: which element ids the
// markup declares (and in which part of the page), which ids the scripts reach for, and which
// ids the scripts give to elements they make themselves. Text, not a parser: the page's
// scripts are plain modules written in one manner, and every call this cannot read is
// reported back to the test instead of being skipped.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

export const UI = fileURLToPath(new URL('../../../ui', import.meta.url));

// Generated or vendored code, which reaches for no element of ours.
const SKIP_FILES = new Set(['crypto-bundle.js']);
const SKIP_DIRS = new Set(['crypto']);

/** The page's scripts below ui/ as { rel, text } with comments removed, in path order. */
export function pageScripts() {
  const walk = (dir) => readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return SKIP_DIRS.has(e.name) && dir === UI ? [] : walk(p);
    return e.name.endsWith('.js') && !SKIP_FILES.has(e.name) ? [p] : [];
  });
  return walk(UI).sort().map((p) => ({ rel: relative(UI, p), text: stripComments(readFileSync(p, 'utf8')) }));
}

/** Source text without comments; line breaks are kept so line numbers stay true. */
export function stripComments(text) {
  return text
    .replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, ' '))
    .replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
}

const lineAt = (text, index) => text.slice(0, index).split('\n').length;

// The page's parts as they appear in the markup: each tab's section, and the shell around them.
const REGIONS = [
  { name: 'sidebar', open: /<aside\b[^>]*class="side"[^>]*>/, close: '</aside>' },
  { name: 'ticker', open: /<header\b[^>]*class="ticker"[^>]*>/, close: '</header>' },
  { name: 'footer', open: /<footer\b[^>]*>/, close: '</footer>' },
  ...['dash', 'wallet', 'mining', 'network', 'earn'].map((t) => (
    { name: `tab-${t}`, open: new RegExp(`<section\\b[^>]*id="tab-${t}"[^>]*>`), close: '</section>' })),
];

/**
 * Every id="…" in ui/index.html as { id, line, region }. The region is the page part the
 * element sits in (a tab's section, the sidebar, the ticker, the footer), or 'page' for the
 * frame around them (the toast, the screens' container). A section's own id belongs to it.
 */
export function htmlIds(html = readFileSync(join(UI, 'index.html'), 'utf8')) {
  const text = html.replace(/<!--[\s\S]*?-->/g, (c) => c.replace(/[^\n]/g, ' '));
  const spans = REGIONS.map((r) => {
    const m = r.open.exec(text);
    if (!m) throw new Error(`index.html has no ${r.name} (looked for ${r.open})`);
    const end = text.indexOf(r.close, m.index);
    if (end < 0) throw new Error(`index.html: ${r.name} is never closed`);
    return { name: r.name, from: m.index, to: end };
  });
  const out = [];
  for (const m of text.matchAll(/\sid="([^"]*)"/g)) {
    const span = spans.find((s) => m.index >= s.from && m.index < s.to);
    out.push({ id: m[1], line: lineAt(text, m.index), region: span ? span.name : 'page' });
  }
  return out;
}

// Reads one call argument starting at `i` (just after the opening bracket): its source text,
// trimmed, up to the comma or bracket that ends it at depth 0.
function argumentAt(text, i) {
  let depth = 0;
  let quote = null;
  for (let j = i; j < text.length; j++) {
    const c = text[j];
    if (quote) {
      if (c === '\\') j++;
      else if (c === quote) quote = null;
      continue;
    }
    if (c === '\'' || c === '"' || c === '`') quote = c;
    else if ('([{'.includes(c)) depth++;
    else if (')]}'.includes(c)) {
      if (depth === 0) return text.slice(i, j).trim();
      depth--;
    } else if (c === ',' && depth === 0) return text.slice(i, j).trim();
  }
  return text.slice(i).trim();
}

const STRING = /^'([^'\\]*)'$|^"([^"\\]*)"$|^`([^`$\\]*)`$/;

/** The ids an argument names when it is a plain string or an array of plain strings, else null. */
export function literalIds(arg) {
  const one = STRING.exec(arg);
  if (one) return [one[1] ?? one[2] ?? one[3]];
  if (!arg.startsWith('[') || !arg.endsWith(']')) return null;
  const items = arg.slice(1, -1).split(',').map((s) => s.trim()).filter(Boolean);
  const ids = items.map((s) => STRING.exec(s));
  return ids.every(Boolean) ? ids.map((m) => m[1] ?? m[2] ?? m[3]) : null;
}

// A function whose first parameter is an element id (or a list of them): the kit's helpers
// ($, setText, show, ...) and any screen's own (drawMissed, clearFields, ...).
const TAKER_DEF = /\bfunction\s+([\w$]+)\s*\(\s*(?:id|ids)\b/g;

/**
 * Every place a script names an element by id, as { file, line, fn, arg, ids }: calls of
 * getElementById, and calls of any function whose first parameter is `id` or `ids` where the
 * calling file defines or imports it. `ids` is null when the argument is not a plain string
 * (or list of them): the test resolves those from its own table.
 */
export function idUses(scripts = pageScripts()) {
  const exported = new Set();
  for (const s of scripts) {
    if (!drawsPage(s.rel)) continue;
    for (const m of s.text.matchAll(TAKER_DEF)) {
      if (/export\s+(?:async\s+)?$/.test(s.text.slice(Math.max(0, m.index - 20), m.index))) exported.add(m[1]);
    }
  }
  const uses = [];
  for (const s of scripts) {
    const takers = new Set(['getElementById']);
    if (drawsPage(s.rel)) for (const m of s.text.matchAll(TAKER_DEF)) takers.add(m[1]);
    for (const m of drawsPage(s.rel) ? s.text.matchAll(/import\s*\{([^}]*)\}\s*from/g) : []) {
      for (const part of m[1].split(',')) {
        const [name, as] = part.trim().split(/\s+as\s+/);
        if (name && exported.has(name)) takers.add(as ?? name);
      }
    }
    const names = [...takers].map((n) => n.replace(/\$/g, '\\$')).join('|');
    const call = new RegExp(`(?<![\\w$])(${names})\\(`, 'g');
    for (const m of s.text.matchAll(call)) {
      const before = s.text.slice(Math.max(0, m.index - 12), m.index);
      if (/function\s*$/.test(before)) continue; // the definition itself
      if (m[1] !== 'getElementById' && /\.\s*$/.test(before)) continue; // someone else's method
      const arg = argumentAt(s.text, m.index + m[0].length);
      if (arg === '') continue; // a call without arguments names no element
      const at = m.index;
      const r = literalIds(arg) !== null ? { ids: literalIds(arg) } : resolve(s.text, at, arg, scripts);
      uses.push({ file: s.rel, line: lineAt(s.text, at), fn: m[1], arg, ids: r.ids ?? null, forwarded: r.forwarded === true });
    }
  }
  return uses;
}

// Files that may draw: the screens, their kit and the start-up module.
const drawsPage = (rel) => rel.startsWith('screens/') || rel === 'app.js';

// The parameters of the function a position sits in (the nearest function head before it).
function enclosingParams(text, at) {
  let params = null;
  for (const m of text.slice(0, at).matchAll(/\bfunction\s*[\w$]*\s*\(([^)]*)\)/g)) params = m[1];
  return (params ?? '').split(',').map((p) => p.trim().split(/\s*=/)[0]).filter(Boolean);
}

// A list of plain strings (or of lists of them) written as `const NAME = [...]` in any script.
function namedList(name, text, scripts) {
  const re = new RegExp(`\\bconst\\s+${name.replace(/\$/g, '\\$')}\\s*=\\s*(\\[[^;]*\\])\\s*;`);
  for (const t of [text, ...scripts.map((s) => s.text)]) {
    const m = re.exec(t);
    if (m) return listOf(m[1]);
  }
  return null;
}

// `['a', 'b']` as ['a', 'b']; `[['a', 'b'], ['c', 'd']]` as [['a', 'b'], ['c', 'd']]; else null.
function listOf(src) {
  const flat = literalIds(src);
  if (flat) return flat;
  // Rows may mix names and other values (`[['f-site', WEBSITE], ...]`): a cell that is not a
  // plain string reads as null, and only a column of strings resolves.
  const rows = [...src.slice(1, -1).matchAll(/\[([^\[\]]*)\]/g)].map((m) => m[1].split(',')
    .map((c) => STRING.exec(c.trim())).map((c) => (c ? c[1] ?? c[2] ?? c[3] : null)));
  return rows.length > 0 ? rows : null;
}

/**
 * The ids a call's non-literal argument stands for, when the text shows them: a loop variable
 * over a written list (`for (const id of ['a', 'b'])`, `for (const [x, y] of [[...]])`, a
 * list kept in a constant), or a template on such a variable (`nav-${t}`). An argument that
 * is the enclosing function's own parameter is `forwarded`: its callers name the ids.
 */
function resolve(text, at, arg, scripts) {
  const tpl = /^`([^`$]*)\$\{\s*([\w$]+)\s*\}([^`$]*)`$/.exec(arg);
  const name = tpl ? tpl[2] : /^[\w$]+$/.test(arg) ? arg : null;
  if (name === null) return {};
  const head = text.slice(0, at);
  let loop = null;
  for (const m of head.matchAll(/for\s*\(\s*const\s+(\[[^\]]*\]|[\w$]+)\s+of\s+/g)) {
    const vars = m[1].startsWith('[') ? m[1].slice(1, -1).split(',').map((v) => v.trim()) : [m[1]];
    if (vars.includes(name)) loop = { vars, from: m.index + m[0].length };
  }
  const params = enclosingParams(text, at);
  if (loop) {
    const src = argumentAt(text, loop.from);
    const list = src.startsWith('[') ? listOf(src) : /^[\w$]+$/.test(src) ? namedList(src, text, scripts) : null;
    if (list === null) return /^[\w$]+$/.test(src) && params.includes(src) ? { forwarded: true } : {};
    const col = loop.vars.indexOf(name);
    const values = list.map((v) => (Array.isArray(v) ? v[col] : v));
    if (values.some((v) => typeof v !== 'string')) return {};
    return { ids: tpl ? values.map((v) => `${tpl[1]}${v}${tpl[3]}`) : values };
  }
  return !tpl && params.includes(name) ? { forwarded: true } : {};
}

/**
 * Ids the scripts give to elements they make: `el.id = '…'` and the `id`, `okId` and
 * `cancelId` fields handed to the kit's dialog builder, as { file, line, id }. A made id
 * built from a template is returned with its text (e.g. "check-${i + 1}") for the test to
 * expand.
 */
export function madeIds(scripts = pageScripts()) {
  const out = [];
  for (const s of scripts) {
    if (!s.rel.startsWith('screens/') && s.rel !== 'app.js') continue;
    for (const m of s.text.matchAll(/\.id\s*=\s*('[^']*'|`[^`]*`)/g)) {
      out.push({ file: s.rel, line: lineAt(s.text, m.index), id: m[1].slice(1, -1) });
    }
    for (const m of s.text.matchAll(/\b(?:id|okId|cancelId)\s*:\s*'([^']+)'/g)) {
      out.push({ file: s.rel, line: lineAt(s.text, m.index), id: m[1] });
    }
  }
  return out;
}
