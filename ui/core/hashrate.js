// Reading the hash-rate texts the mining programs print ("95.52 Mh/s",
// "2.50GH/s", "12.34 Khash/s") as one number in hashes per second, so the
// history chart can draw them on one scale, and showing every rate in one
// style.

const PREFIX = { '': 1, k: 1e3, m: 1e6, g: 1e9, t: 1e12, p: 1e15, e: 1e18 };

// A number, optional blanks, an optional SI prefix, then h, hash or hashes
// per second, in any letter case ("Mh/s" is mega: nobody mines millihashes).
const WITH_UNIT = /(\d+(?:\.\d+)?)\s*([kmgtpe]?)(?:hashes|hash|h)\/s/i;
const ANY_NUMBER = /\d+(?:\.\d+)?/g;

/**
 * The rate in a printed text: `{ value, scaled }`, where `scaled` says the
 * value is in H/s. A text without a unit (a pool engine's "Speed (15s):
 * 95.52") gives its last number as printed, unscaled. No number gives null.
 */
export function parseHashrate(text) {
  if (typeof text !== 'string') return null;
  const m = WITH_UNIT.exec(text);
  if (m) return { value: Number(m[1]) * PREFIX[m[2].toLowerCase()], scaled: true };
  const numbers = text.match(ANY_NUMBER);
  if (!numbers) return null;
  return { value: Number(numbers[numbers.length - 1]), scaled: false };
}

const UNITS = ['H/s', 'kH/s', 'MH/s', 'GH/s', 'TH/s', 'PH/s'];

/**
 * A rate in hashes per second as the page shows every rate: three significant
 * figures, a space and one SI unit ("1.82 MH/s", "419 GH/s", "0 H/s").
 * Rounding that reaches 1000 moves up a unit ("999.6 H/s" reads "1.00 kH/s");
 * beyond the largest unit the figure keeps its integer digits.
 */
export function fmtRate(hps) {
  let v = Number(hps);
  if (!Number.isFinite(v) || v <= 0) return '0 H/s';
  let u = 0;
  while (u < UNITS.length - 1 && Number(v.toPrecision(3)) >= 1000) {
    v /= 1000;
    u++;
  }
  const text = v >= 1000 ? String(Math.round(v)) : v.toPrecision(3);
  return `${text} ${UNITS[u]}`;
}

/** What a unitless reading is called wherever it is shown. */
export const AS_PRINTED = 'as printed by the engine';

/**
 * A program's printed rate as the page shows it: `{ text, scaled, value }`.
 * A reading with a unit is normalised (`fmtRate`); one without ("Speed (15s):
 * 417.74") keeps its number as printed and gets no unit (`scaled` false): it
 * is shown beside `AS_PRINTED`. Nothing readable is "0 H/s".
 */
export function showHashrate(text) {
  const parsed = parseHashrate(text);
  if (!parsed) return { text: '0 H/s', scaled: true, value: 0 };
  if (parsed.scaled) return { text: fmtRate(parsed.value), scaled: true, value: parsed.value };
  const printed = String(text).match(ANY_NUMBER);
  return { text: printed[printed.length - 1], scaled: false, value: parsed.value };
}
