// The wallet's history as CSV for accounting: one row per transaction, the figures of the
// history rows (tx-figures.js), amounts in OVL with all 8 decimals from the exact integers.
import { VELK_PER_OVL } from './amount.js';
import { labelOf } from './labels.js';
import { labelledSource, sourceText } from './sources.js';
import { feePaid, isoTime, rowAddresses, txFigures } from './tx-figures.js';

export const CSV_HEADER = Object.freeze([
  'Date (UTC)', 'Transaction id', 'Direction', 'Amount (OVL)', 'Fee paid (OVL, included in amount)', 'Label', 'Source',
  'Address',
]);

/** Velk as OVL with exactly 8 decimals, never through floating point: 1n gives "0.00000001". */
export function ovlFixed(velk) {
  if (typeof velk !== 'bigint') throw new TypeError('velk must be a BigInt');
  const neg = velk < 0n;
  const abs = neg ? -velk : velk;
  return `${neg ? '-' : ''}${abs / VELK_PER_OVL}.${(abs % VELK_PER_OVL).toString().padStart(8, '0')}`;
}

// A spreadsheet reads a cell that starts with one of these as a formula, which a label or an
// address from outside could use to run one on the accountant's machine. Such a cell is written
// with a leading apostrophe, which spreadsheets show as text.
const FORMULA_START = /^[=+\-@\t\r]/;

/** One cell as CSV: formulas defused, quoted when it holds a comma, quote or line break. */
export function csvCell(value) {
  let s = String(value ?? '');
  if (FORMULA_START.test(s)) s = `'${s}`;
  return /[",\r\n]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

/**
 * The cells of one transaction's row (plain text, before quoting). `mine` is the Set of the
 * wallet's addresses, `book` its labels.
 */
export function csvRow(tx, mine, book) {
  const f = txFigures(tx, mine);
  const fee = f.direction === 'Sent' ? feePaid(tx, mine) : null;
  return [
    isoTime(tx?.block_time),
    f.id,
    f.direction,
    ovlFixed(f.amount),
    fee === null ? '' : ovlFixed(fee),
    book ? labelOf(book, 'tx', f.id) : '',
    sourceText(labelledSource(tx, mine, book)),
    rowAddresses(tx, mine, f.direction).join(' '),
  ];
}

/** The whole CSV text (RFC 4180 line ends), a header and one row per transaction. */
export function historyCsv(txs, mine, book) {
  const lines = [CSV_HEADER, ...txs.map((tx) => csvRow(tx, mine, book))];
  return lines.map((cells) => `${cells.map(csvCell).join(',')}\r\n`).join('');
}

/**
 * The transactions of many history pages as one list, each once (pages read while blocks
 * arrive overlap), newest first by block time; those without a time keep their place at the end.
 */
export function mergeHistories(pages) {
  const seen = new Set();
  const out = [];
  for (const page of pages) {
    for (const tx of page) {
      const id = txFigures(tx, new Set()).id;
      if (id !== '' && seen.has(id)) continue;
      if (id !== '') seen.add(id);
      out.push(tx);
    }
  }
  const t = (tx) => (tx?.block_time == null ? -Infinity : Number(tx.block_time));
  return out.map((tx, i) => [tx, i]).sort(([a, i], [b, j]) => t(b) - t(a) || i - j).map(([tx]) => tx);
}
