// OVL typed by a person, turned into velk; velk written back as OVL text a
// person can edit. Pure text in, BigInt out: no DOM, no locale.

export const VELK_PER_OVL = 100000000n;
const DECIMALS = 8;

// A number as written by hand: optional plus sign, digits with at most one
// decimal point, optionally an exponent. Surrounding blanks are allowed.
const NUMBER = /^\s*\+?(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*$/;

/**
 * Velk of an amount typed in OVL, or null unless the text is a number above
 * zero. A number too small for one velk gives 0n, which the payment builder
 * refuses with its own message. A plain decimal is converted digit by digit, so "0.1" is exactly 10000000
 * velk; digits beyond the eighth fraction digit round half up. Exponent
 * notation goes through a float, as a person who types it expects nothing
 * finer. Negative amounts and text after the number are refused: "1,5" must
 * never quietly become 1 OVL.
 */
export function parseOvl(text) {
  if (typeof text !== 'string') return null;
  const m = NUMBER.exec(text);
  if (!m) return null;
  const [, int = '', frac = '', exp] = m;
  if (int === '' && frac === '') return null;
  if (exp === undefined && !/[1-9]/.test(int + frac)) return null;
  if (exp !== undefined) {
    const x = Number.parseFloat(text.trim());
    if (!Number.isFinite(x) || !(x > 0)) return null;
    const v = Math.round(x * Number(VELK_PER_OVL));
    return Number.isFinite(v) ? BigInt(v) : null;
  }
  const whole = BigInt(int === '' ? '0' : int) * VELK_PER_OVL;
  const kept = frac.slice(0, DECIMALS).padEnd(DECIMALS, '0');
  const roundUp = frac.length > DECIMALS && frac[DECIMALS] >= '5' ? 1n : 0n;
  return whole + BigInt(kept) + roundUp;
}

/** Velk as plain OVL text, "." as the point, no grouping, no trailing zeros: 150000000n gives "1.5". */
export function ovlText(velk) {
  if (typeof velk !== 'bigint') throw new TypeError('velk must be a BigInt');
  const neg = velk < 0n;
  const abs = neg ? -velk : velk;
  const frac = (abs % VELK_PER_OVL).toString().padStart(DECIMALS, '0').replace(/0+$/, '');
  return `${neg ? '-' : ''}${abs / VELK_PER_OVL}${frac ? `.${frac}` : ''}`;
}
