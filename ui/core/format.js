// How figures read on the page: amounts, hash rates, difficulty, heights, shortened texts,
// password strength. Text in or number in, text out.
import { VELK_PER_OVL } from './amount.js';
import { exactInt } from './wallet/exact.js';

// Velk as OVL in the user's locale, up to 8 fraction digits. Integers are
// divided exactly and handed to Intl as decimal text, so amounts above 2^53
// velk keep every digit where the engine formats decimal strings.
export function velkToOvl(velk, locale) {
  const fmt = new Intl.NumberFormat(locale, { maximumFractionDigits: 8 });
  const exact = exactInt(typeof velk === 'string' ? velk.trim() : velk);
  if (exact === null) return fmt.format(Number(velk) / Number(VELK_PER_OVL));
  const neg = exact < 0n;
  const abs = neg ? -exact : exact;
  const frac = (abs % VELK_PER_OVL).toString().padStart(8, '0');
  return fmt.format(`${neg ? '-' : ''}${abs / VELK_PER_OVL}.${frac}`);
}

export function short(text, n = 14) {
  const s = text == null ? '' : String(text);
  if (s === '') return '';
  return `${s.slice(0, n)}…${s.slice(-6)}`;
}

const HASH_UNITS = ['H/s', 'KH/s', 'MH/s', 'GH/s', 'TH/s', 'PH/s'];

export function fmtHash(rate) {
  let v = Number(rate);
  if (Number.isNaN(v)) v = 0;
  let u = 0;
  // The unit is settled before rounding, so 999.6 H/s reads "1000 H/s".
  while (v >= 1000 && u < HASH_UNITS.length - 1) {
    v /= 1000;
    u++;
  }
  const digits = v < 10 ? 2 : v < 100 ? 1 : 0;
  return `${v.toFixed(digits)} ${HASH_UNITS[u]}`;
}

const SCALES = [[1e18, 'E'], [1e15, 'P'], [1e12, 'T'], [1e9, 'G']];

// Grouped digits read well up to hundreds of millions; above that the figure
// takes a scale suffix ("198.28 G") so it stays short enough for a card.
export function fmtDifficulty(d, locale) {
  const n = Number(d);
  const scale = SCALES.find(([at]) => n >= at);
  if (scale) {
    const fmt = new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
    return `${fmt.format(n / scale[0])} ${scale[1]}`;
  }
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 3 }).format(d);
}

export function fmtHeight(h, locale) {
  return h === null ? '-' : new Intl.NumberFormat(locale).format(h);
}

export function pwStrength(pw) {
  const s = String(pw ?? '');
  if (s.length < 8) return { label: 'Too short (min 8 characters)', color: 'var(--red)' };
  let score = 1;
  if (s.length >= 12) score++;
  if (/[a-z]/.test(s) && /[A-Z]/.test(s)) score++;
  if (/[0-9]/.test(s)) score++;
  if (/[^A-Za-z0-9]/.test(s)) score++;
  if (score <= 2) return { label: 'Weak password', color: 'var(--gold)' };
  if (score === 3) return { label: 'OK password', color: 'var(--gold)' };
  return { label: 'Strong password', color: 'var(--teal)' };
}

/** What an incomplete scan's figures say about themselves; empty for a complete one. */
export function missedText(missed) {
  if (!(missed > 0)) return '';
  return `Balance may be incomplete: the explorer could not be reached for ${missed} address${missed === 1 ? '' : 'es'}.`;
}
