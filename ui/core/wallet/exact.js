// Integers that must keep every digit: amounts, DAA scores and anything else
// that may lie beyond 2^53. One reader and one writer for the wallet core and
// the page alike.

const DECIMAL = /^-?\d+$/;

/**
 * A BigInt from a BigInt, a safe integer number or decimal text ("-12"), or
 * null for anything else. Numbers past 2^53 are refused: parsing may already
 * have rounded them. Text is taken as written; callers that allow blanks trim.
 */
export function exactInt(v) {
  if (typeof v === 'bigint') return v;
  if (typeof v === 'number') return Number.isSafeInteger(v) ? BigInt(v) : null;
  if (typeof v === 'string' && DECIMAL.test(v)) return BigInt(v);
  return null;
}

/**
 * Compact JSON in which BigInts are written as plain numbers with every digit, so amounts above
 * 2^53 reach the explorer exactly. Members keep their insertion order.
 */
export function bjson(value) {
  if (typeof value === 'bigint') return value.toString();
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  if (typeof value.toJSON === 'function') return bjson(value.toJSON());
  const skip = (v) => v === undefined || typeof v === 'function' || typeof v === 'symbol';
  if (Array.isArray(value)) return `[${value.map((v) => (skip(v) ? 'null' : bjson(v))).join(',')}]`;
  const parts = [];
  for (const [k, v] of Object.entries(value)) {
    if (!skip(v)) parts.push(`${JSON.stringify(k)}:${bjson(v)}`);
  }
  return `{${parts.join(',')}}`;
}
