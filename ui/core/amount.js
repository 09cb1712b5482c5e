// OVL typed by a person, turned into velk; velk written back as OVL text a
// person can edit. Pure text in, BigInt out: no DOM, no locale.
//
// One reader serves every place an amount enters the wallet (Send, Request,
// payment links), so the same text gets the same verdict everywhere. It reads
// exactly what was written or refuses it with a reason: moving more or less
// than the user typed is never an option, so nothing is rounded, and
// exponents, signs and grouping are refused rather than guessed at.

export const VELK_PER_OVL = 100000000n;
const DECIMALS = 8;
/** The most velk an amount can hold: an unsigned 64-bit figure on the network. */
export const MAX_VELK = 18446744073709551615n;

export const AMOUNT_EMPTY = 'Enter an amount.';
export const AMOUNT_NOT_ABOVE_ZERO = 'Enter an amount above 0.';
export const AMOUNT_DECIMALS = `At most ${DECIMALS} decimal places.`;
export const AMOUNT_EXPONENT = 'Write the amount in plain digits, without an exponent such as "e3".';
export const AMOUNT_SIGN = 'Write the amount without a sign.';
export const AMOUNT_COMMA = 'Use a point for decimals, as in 1.5.';
export const AMOUNT_MALFORMED = 'Write the amount in digits with at most one point, as in 1.5.';
export const AMOUNT_TOO_LARGE = 'That amount is larger than any wallet can hold.';

const PLAIN = /^(\d*)(?:\.(\d*))?$/;

// Why a text that is not a plain figure is refused, in the words the user needs.
function malformedReason(t) {
  if (/^-/.test(t)) return AMOUNT_NOT_ABOVE_ZERO;
  if (/^\+/.test(t)) return AMOUNT_SIGN;
  if (/^(?:\d+\.?\d*|\.\d+)[eE][+-]?\d*$/.test(t)) return AMOUNT_EXPONENT;
  if (/^\d+,\d+$/.test(t)) return AMOUNT_COMMA;
  return AMOUNT_MALFORMED;
}

/**
 * Reads an amount written in OVL: {velk} (a BigInt above zero) or {error} (the text to show).
 * Blanks around the figure are allowed; inside it only digits and at most one point, with at
 * most 8 digits after it ("0.1", ".5" and "5." are figures).
 */
export function readAmount(text) {
  if (typeof text !== 'string') return { error: AMOUNT_EMPTY };
  const t = text.trim();
  if (t === '') return { error: AMOUNT_EMPTY };
  const m = PLAIN.exec(t);
  if (!m || t === '.') return { error: malformedReason(t) };
  const [, int = '', frac = ''] = m;
  if (frac.length > DECIMALS) return { error: AMOUNT_DECIMALS };
  const velk = BigInt(int === '' ? '0' : int) * VELK_PER_OVL + BigInt(frac.padEnd(DECIMALS, '0'));
  if (velk === 0n) return { error: AMOUNT_NOT_ABOVE_ZERO };
  if (velk > MAX_VELK) return { error: AMOUNT_TOO_LARGE };
  return { velk };
}

/** Velk of an amount typed in OVL, or null when `readAmount` refuses it. */
export function parseOvl(text) {
  return readAmount(text).velk ?? null;
}

/** Velk as plain OVL text, "." as the point, no grouping, no trailing zeros: 150000000n gives "1.5". */
export function ovlText(velk) {
  if (typeof velk !== 'bigint') throw new TypeError('velk must be a BigInt');
  const neg = velk < 0n;
  const abs = neg ? -velk : velk;
  const frac = (abs % VELK_PER_OVL).toString().padStart(DECIMALS, '0').replace(/0+$/, '');
  return `${neg ? '-' : ''}${abs / VELK_PER_OVL}${frac ? `.${frac}` : ''}`;
}
