// What the desktop is told while its window is in the background, and when: a payment that
// arrived in the open wallet, a block the ASIC bridge found, a program that ended without the
// user stopping it. Pure: readings in, notifications out; sending them is a service's business.
import { ovlText } from './amount.js';

/** The kinds of notification, each with its own switch; the native side knows the same set. */
export const NOTIFY_KINDS = Object.freeze(['payment', 'block', 'ended']);

/** The programs whose end is told about, with the names the notifications use. */
export const PROGRAMS = Object.freeze({
  miner: Object.freeze({ name: 'The solo miner', title: 'Solo miner stopped' }),
  stratum: Object.freeze({ name: 'The ASIC bridge', title: 'ASIC bridge stopped' }),
  pool: Object.freeze({ name: 'The pool engine', title: 'Pool engine stopped' }),
  node: Object.freeze({ name: 'The local node', title: 'Local node stopped' }),
});

/** One notification for the payments that arrived together (velk amounts, each above 0). */
export function paymentNotification(amounts) {
  if (!Array.isArray(amounts) || amounts.length === 0) throw new TypeError('no payment to tell about');
  for (const a of amounts) if (typeof a !== 'bigint' || a <= 0n) throw new TypeError('a payment is a BigInt above 0');
  if (amounts.length === 1) {
    return { kind: 'payment', title: 'Payment received', body: `+${ovlText(amounts[0])} OVL arrived in your wallet.` };
  }
  const sum = amounts.reduce((s, a) => s + a, 0n);
  return {
    kind: 'payment',
    title: `${amounts.length} payments received`,
    body: `+${ovlText(sum)} OVL in total arrived in your wallet.`,
  };
}

/** `found` new blocks, `total` found by the bridge's current run. */
export function blockNotification(found, total) {
  const what = found === 1 ? 'a block' : `${found} blocks`;
  return {
    kind: 'block',
    title: found === 1 ? 'Block found' : `${found} blocks found`,
    body: `The ASIC bridge found ${what}. Blocks found: ${total}.`,
  };
}

/** A program of `PROGRAMS` that ended by itself. */
export function endedNotification(program) {
  const p = PROGRAMS[program];
  if (!p) throw new TypeError(`unknown program ${program}`);
  return { kind: 'ended', title: p.title, body: `${p.name} ended without being stopped.` };
}

/**
 * How long an id that left the newest history page is still remembered: long enough for a
 * listing that reorders (a block replaced, a transaction listed again) to settle, far shorter
 * than the wallet stays open.
 */
export const SEEN_KEEP_MS = 10 * 60 * 1000;
/** A hard ceiling whatever the pace of the checks: the newest ids win. */
export const SEEN_MAX = 2000;

/**
 * The payments of a history page not seen before: `rows` are `{ id, net }` (net in velk), read
 * at `now` (ms). `seen` maps each id still remembered to when it was last listed; it is null
 * until the first page arrives, and that first page only fills it, since what was there before
 * the wallet was watched is no news. Rows without an id cannot be told apart and are passed
 * over; a row that did not add to the wallet (a payment sent, or to itself) is no payment
 * received.
 *
 * Only what can still come again is kept: the ids of this page, and those listed within the
 * last `SEEN_KEEP_MS`. An id older than that has been pushed off the newest page for good.
 * `news` holds the ids met for the first time, whatever they did to the wallet (none on the
 * first page).
 */
export function freshPayments(seen, rows, now) {
  if (!Number.isFinite(now)) throw new TypeError('freshPayments needs the time of the reading');
  const next = new Map();
  const fresh = [];
  const news = [];
  for (const { id, net } of rows) {
    if (typeof id !== 'string' || id === '' || next.has(id)) continue;
    const remembered = seen !== null && seen.has(id) && now - seen.get(id) < SEEN_KEEP_MS;
    if (seen !== null && !remembered) {
      news.push(id);
      if (typeof net === 'bigint' && net > 0n) fresh.push(net);
    }
    next.set(id, now);
  }
  if (seen !== null) {
    // Newest first, so that the ceiling drops the oldest.
    const kept = [...seen].filter(([id, at]) => !next.has(id) && now - at < SEEN_KEEP_MS)
      .sort((a, b) => b[1] - a[1]);
    for (const [id, at] of kept) {
      if (next.size >= SEEN_MAX) break;
      next.set(id, at);
    }
  }
  return { seen: next, fresh, news };
}

/**
 * Which programs ended by themselves between two readings `{ program: running }`. `stops` holds
 * the programs the user asked to stop: such a program's end is expected, and the stop is used
 * up once the program is seen not running. A program missing from a reading was not looked at.
 */
export function endedPrograms(before, after, stops) {
  const left = new Set(stops);
  const ended = [];
  for (const [program, running] of Object.entries(after)) {
    if (running !== false) continue;
    if (before[program] === true && !left.has(program)) ended.push(program);
    left.delete(program);
  }
  return { ended, stops: left };
}

/** Blocks found since the last reading; none on the first reading or when the count fell (a new run). */
export function newBlocks(before, after) {
  if (before === null || !Number.isInteger(after) || !Number.isInteger(before)) return 0;
  return after > before ? after - before : 0;
}
