// Labels on transactions, addresses and coins, kept as records of the BIP329 label format: one
// JSON object a line with `type`, `ref` and `label`, so a file written here opens in any wallet
// that reads the format, and a file from one opens here. Pure: text in, records out.
//
// Records of a type this wallet does not use, and members it does not know, are kept as they
// came and written back out: a label file passed through this wallet loses nothing.
import { parseJSON } from './json.js';
import { bjson } from './wallet/exact.js';

/** The longest label kept, in characters; longer ones are cut. */
export const LABEL_MAX = 255;
/** The longest reference accepted (an address, a transaction id, an outpoint, a key). */
export const REF_MAX = 200;
/** The most records one file may hold. */
export const LINES_MAX = 100000;

// Control, format and line/paragraph separator characters: invisible, or able to reorder or
// break the text they sit in (a right-to-left override can make "evil" read "live").
const HIDDEN = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu;

/** Text from outside made safe to show: hidden characters removed, blanks trimmed, at most `max` characters. */
export function cleanText(text, max = LABEL_MAX) {
  if (typeof text !== 'string') return '';
  const chars = Array.from(text.replace(HIDDEN, '').trim());
  return (chars.length > max ? chars.slice(0, max) : chars).join('').trim();
}

const keyOf = (type, ref) => `${type}\u0000${ref}`;

/** The outpoint reference of a coin, as the format writes it: transaction id, ":", index. */
export function outpointRef(txId, index) {
  return `${String(txId).toLowerCase()}:${Number(index)}`;
}

// A reference is matched as written, except that hex ids and outpoints are matched in lower case
// (the explorer's spelling may differ from the file's).
function normRef(type, ref) {
  return type === 'tx' || type === 'output' || type === 'input' ? ref.toLowerCase() : ref;
}

/**
 * One line read into a record, or a text saying why it is refused. The label is cleaned and
 * bounded; `type` and `ref` must be plain non-empty text.
 */
function readLine(line) {
  let rec;
  try {
    rec = parseJSON(line);
  } catch {
    return 'not a JSON object';
  }
  if (rec === null || typeof rec !== 'object' || Array.isArray(rec)) return 'not a JSON object';
  const { type, ref, label } = rec;
  if (typeof type !== 'string' || !/^[a-z0-9_-]{1,32}$/i.test(type)) return 'no valid "type"';
  if (typeof ref !== 'string' || ref === '' || ref.length > REF_MAX || ref !== cleanText(ref, REF_MAX)) {
    return 'no valid "ref"';
  }
  if (label !== undefined && typeof label !== 'string') return '"label" is not text';
  const out = { type, ref: normRef(type, ref) };
  if (label !== undefined) out.label = cleanText(label);
  for (const [k, v] of Object.entries(rec)) if (!(k in out)) out[k] = v;
  return out;
}

/**
 * The records of a label file's text. Blank lines are passed over; every other line that is not
 * a valid record is refused and named by its line number (1-based). A reference given twice
 * keeps its last record, as the format's readers do.
 */
export function parseLabels(text) {
  if (typeof text !== 'string') throw new TypeError('label file text expected');
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/);
  const byKey = new Map();
  const refused = [];
  for (let i = 0; i < lines.length; i++) {
    if (lines[i].trim() === '') continue;
    if (byKey.size >= LINES_MAX) {
      refused.push({ line: i + 1, why: `more than ${LINES_MAX} records` });
      break;
    }
    const rec = readLine(lines[i]);
    if (typeof rec === 'string') refused.push({ line: i + 1, why: rec });
    else byKey.set(keyOf(rec.type, rec.ref), rec);
  }
  return { records: [...byKey.values()], refused };
}

/** A label file's text: one record a line, `type`, `ref`, `label` first, exact integers kept. */
export function formatLabels(records) {
  return records.map(({ type, ref, label, ...rest }) => {
    const head = label === undefined ? { type, ref } : { type, ref, label };
    return `${bjson({ ...head, ...rest })}\n`;
  }).join('');
}

/** A set of records by type and reference; immutable, every change answers a new one. */
export function labelBook(records = []) {
  return new Map(records.map((r) => [keyOf(r.type, r.ref), r]));
}

/** The label of a transaction, address or coin; '' when there is none. */
export function labelOf(book, type, ref) {
  return book.get(keyOf(type, normRef(type, String(ref))))?.label ?? '';
}

/**
 * A book with the label of (type, ref) set to `label` (cleaned and bounded). An empty label
 * removes it; the record stays while it holds anything else (a coin's `spendable`).
 */
export function withLabel(book, type, ref, label) {
  const r = normRef(type, String(ref));
  const k = keyOf(type, r);
  const { label: _old, ...rest } = book.get(k) ?? { type, ref: r };
  const clean = cleanText(label);
  const next = new Map(book);
  if (clean !== '') next.set(k, { ...rest, type, ref: r, label: clean });
  else if (Object.keys(rest).some((m) => m !== 'type' && m !== 'ref')) next.set(k, { ...rest, type, ref: r });
  else next.delete(k);
  return next;
}

/** Whether a coin is frozen: an output record marked not spendable. */
export function isFrozen(book, ref) {
  return book.get(keyOf('output', normRef('output', ref)))?.spendable === false;
}

/** A book with the coin `ref` (an outpoint) frozen or spendable again. */
export function withFrozen(book, ref, frozen) {
  const r = normRef('output', ref);
  const k = keyOf('output', r);
  const { spendable: _old, ...rest } = book.get(k) ?? { type: 'output', ref: r };
  const next = new Map(book);
  if (frozen) next.set(k, { ...rest, spendable: false });
  else if (rest.label !== undefined || Object.keys(rest).length > 2) next.set(k, rest);
  else next.delete(k);
  return next;
}

/** The outpoints of every frozen coin. */
export function frozenRefs(book) {
  return [...book.values()].filter((r) => r.type === 'output' && r.spendable === false).map((r) => r.ref);
}

/** The address book: every address record with a name, as { address, name }. */
export function addressBook(book, own = new Set()) {
  return [...book.values()]
    .filter((r) => r.type === 'addr' && typeof r.label === 'string' && r.label !== '' && !own.has(r.ref))
    .map((r) => ({ address: r.ref, name: r.label }))
    .sort((a, b) => a.name.localeCompare(b.name));
}

// Two records say the same when every member is the same.
const same = (a, b) => bjson(a) === bjson(b);

/**
 * An imported file's records merged into a book. What is new is added; what is already there
 * unchanged is kept. A record that would change one already held is not applied: it comes back
 * among `conflicts` ({ type, ref, ours, theirs }) for the user to decide on (`applyChoices`).
 */
export function mergeLabels(book, records) {
  const next = new Map(book);
  const conflicts = [];
  let added = 0;
  for (const rec of records) {
    const k = keyOf(rec.type, rec.ref);
    const ours = next.get(k);
    if (ours === undefined) {
      next.set(k, rec);
      added++;
    } else if (!same(ours, rec)) {
      conflicts.push({ type: rec.type, ref: rec.ref, ours, theirs: rec });
    }
  }
  return { book: next, added, conflicts };
}

/** A book with the conflicts the user chose to take from the file applied. */
export function applyChoices(book, taken) {
  const next = new Map(book);
  for (const c of taken) next.set(keyOf(c.type, c.ref), c.theirs);
  return next;
}
