// JSON reader that never routes an integer through a float. The explorer may
// send amounts above 2^53 as plain numbers; JSON.parse would round them
// silently, and neither Node 20 nor WebKitGTK gives a reviver the source text.
//
// Integers (no fraction, no exponent) that fit a double exactly stay numbers;
// larger ones become BigInt. Everything else matches JSON.parse.

import { bjson, exactInt } from './wallet/exact.js';

export function parseJSON(text) {
  if (typeof text !== 'string') throw new TypeError('JSON text expected');
  const p = { s: text, i: 0 };
  const value = readValue(p, 0);
  skipWs(p);
  if (p.i !== text.length) fail(p, 'unexpected text after the value');
  return value;
}

const MAX_DEPTH = 512;
const NUMBER = /-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/y;

function fail(p, what) {
  throw new SyntaxError(`Bad JSON at ${p.i}: ${what}`);
}

function skipWs(p) {
  const s = p.s;
  let i = p.i;
  for (;;) {
    const c = s.charCodeAt(i);
    if (c === 32 || c === 10 || c === 13 || c === 9) i++;
    else break;
  }
  p.i = i;
}

function readValue(p, depth) {
  skipWs(p);
  const c = p.s[p.i];
  if (c === '{') return readObject(p, depth + 1);
  if (c === '[') return readArray(p, depth + 1);
  if (c === '"') return readString(p);
  if (c === '-' || (c >= '0' && c <= '9')) return readNumber(p);
  for (const [word, value] of WORDS) {
    if (p.s.startsWith(word, p.i)) {
      p.i += word.length;
      return value;
    }
  }
  return fail(p, c === undefined ? 'unexpected end' : `unexpected ${JSON.stringify(c)}`);
}

const WORDS = [['true', true], ['false', false], ['null', null]];

function readNumber(p) {
  NUMBER.lastIndex = p.i;
  const m = NUMBER.exec(p.s);
  if (!m) fail(p, 'malformed number');
  const digits = m[0];
  p.i += digits.length;
  const n = Number(digits);
  if (m[1] !== undefined || m[2] !== undefined) return n;
  return Number.isSafeInteger(n) ? n : BigInt(digits);
}

function readString(p) {
  const s = p.s;
  const start = p.i;
  let i = start + 1;
  for (;;) {
    const c = s.charCodeAt(i);
    if (Number.isNaN(c)) { p.i = i; fail(p, 'unterminated string'); }
    if (c === 34) break;
    if (c < 32) { p.i = i; fail(p, 'control character in string'); }
    if (c === 92) { i += 2; continue; }
    i++;
  }
  p.i = i + 1;
  // JSON.parse makes a string of its own. A slice would share the answer's text, and keep all
  // of it alive for as long as the value is kept: a payment's id, held for an hour, would hold
  // the whole history page it came in. No numbers inside; only an escape can fail.
  try {
    return JSON.parse(s.slice(start, i + 1));
  } catch {
    p.i = start;
    return fail(p, 'bad escape in string');
  }
}

function readArray(p, depth) {
  if (depth > MAX_DEPTH) fail(p, 'nested too deeply');
  p.i++;
  const out = [];
  skipWs(p);
  if (p.s[p.i] === ']') { p.i++; return out; }
  for (;;) {
    out.push(readValue(p, depth));
    skipWs(p);
    const c = p.s[p.i++];
    if (c === ']') return out;
    if (c !== ',') { p.i--; fail(p, 'expected , or ]'); }
  }
}

function readObject(p, depth) {
  if (depth > MAX_DEPTH) fail(p, 'nested too deeply');
  p.i++;
  const out = {};
  skipWs(p);
  if (p.s[p.i] === '}') { p.i++; return out; }
  for (;;) {
    skipWs(p);
    if (p.s[p.i] !== '"') fail(p, 'expected a member name');
    const key = readString(p);
    skipWs(p);
    if (p.s[p.i] !== ':') fail(p, 'expected :');
    p.i++;
    const value = readValue(p, depth);
    // A plain assignment to "__proto__" would replace the prototype instead of
    // adding a member, as JSON.parse does.
    Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
    skipWs(p);
    const c = p.s[p.i++];
    if (c === '}') return out;
    if (c !== ',') { p.i--; fail(p, 'expected , or }'); }
  }
}

// Compact JSON text with every BigInt written as its exact digits, for
// showing an answer back to the user (JSON.stringify refuses BigInt).
export function stringifyJSON(value) {
  return value === undefined ? undefined : bjson(value);
}

// An integer the explorer sent as a number, a BigInt (from parseJSON) or
// decimal text, as BigInt. Anything else is refused rather than guessed.
export function toBigInt(v, what = 'integer') {
  const n = exactInt(typeof v === 'string' ? v.trim() : v);
  if (n === null) throw new Error(`Explorer sent a malformed ${what}.`);
  return n;
}
