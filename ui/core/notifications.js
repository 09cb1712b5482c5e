// What the desktop is told while its window is in the background, and when: a payment that
// arrived in the open wallet, a block the ASIC bridge found, a program that ended without the
// user stopping it. Pure: readings in, notifications out; sending them is a service's business.
import { ovlText } from './amount.js';

/** The kinds of notification, each with its own switch; the native side knows the same set. */
export const NOTIFY_KINDS = Object.freeze(['payment', 'block', 'ended']);

/** At most one notification of each kind of incoming money in this time; what comes meanwhile waits. */
export const INCOMING_GAP_MS = 5 * 60 * 1000;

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

/**
 * One notification for the block rewards that arrived together (velk amounts, each above 0).
 * A reward is the wallet's own mining, not money from someone: it is told apart from payments.
 * It shares the payment switch, as both are money arriving in the wallet.
 */
export function rewardNotification(amounts) {
  if (!Array.isArray(amounts) || amounts.length === 0) throw new TypeError('no reward to tell about');
  for (const a of amounts) if (typeof a !== 'bigint' || a <= 0n) throw new TypeError('a reward is a BigInt above 0');
  const sum = amounts.reduce((s, a) => s + a, 0n);
  const body = amounts.length === 1
    ? `+${ovlText(sum)} OVL mined into your wallet.`
    : `${amounts.length} rewards, +${ovlText(sum)} OVL in total mined into your wallet.`;
  return { kind: 'payment', title: 'Mining reward', body };
}

/**
 * The money of a history page not seen before, told apart: `rows` are `{ id, net, reward }`,
 * read at `now`. The record of what was seen is `freshPayments`' own, bounded the same way; the
 * first page only fills it. Answers { seen, rewards, payments, news }.
 */
export function freshIncoming(seen, rows, now) {
  const { seen: next, news } = freshPayments(seen, rows, now);
  const isNew = new Set(news);
  const rewards = [];
  const payments = [];
  for (const { id, net, reward } of rows) {
    if (!isNew.has(id)) continue;
    isNew.delete(id);
    if (typeof net === 'bigint' && net > 0n) (reward === true ? rewards : payments).push(net);
  }
  return { seen: next, rewards, payments, news };
}

const TELL = { reward: rewardNotification, payment: paymentNotification };

/**
 * The pace of incoming-money notifications, one kind ("reward", "payment") at a time: what is
 * due at `now` given the amounts that just came (`amounts`, maybe none) and the state
 * `{ lastAt, held }` of that kind (null at first). The first news is told at once; news within
 * INCOMING_GAP_MS of the last told waits, and is told in one summary once the gap has passed
 * (`dueAt` says when to look again, null when nothing waits). Answers { state, out, dueAt }.
 */
export function paceIncoming(kind, state, now, amounts = []) {
  const tell = TELL[kind];
  if (!tell) throw new TypeError(`unknown incoming kind ${kind}`);
  const lastAt = state?.lastAt ?? null;
  const held = [...(state?.held ?? []), ...amounts];
  if (held.length === 0) return { state: { lastAt, held }, out: null, dueAt: null };
  if (lastAt === null || now - lastAt >= INCOMING_GAP_MS) {
    return { state: { lastAt: now, held: [] }, out: tell(held), dueAt: null };
  }
  return { state: { lastAt, held }, out: null, dueAt: lastAt + INCOMING_GAP_MS };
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
