// Reading the hash-rate texts the mining programs print ("95.52 Mh/s",
// "2.50GH/s", "12.34 Khash/s") as one number in hashes per second, so the
// history chart can draw them on one scale. The figure on screen keeps the
// text as printed.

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
