// Desktop notifications: the user's switches, and the readings that decide when one is due.
// The native side shows a notification only while the window is not focused; in an ordinary
// browser nothing is ever sent.
//
// Screens and services hand their readings here (a history page, a mining status, a node
// status) and say when the user stops or starts a program; this module knows none of them.
import { detach } from '../core/async.js';
import {
  NOTIFY_KINDS, blockNotification, endedNotification, endedPrograms, freshIncoming, newBlocks, paceIncoming,
} from '../core/notifications.js';
import { invoke, isDesktop } from './bridge.js';
import { NOTIFY_KEY } from './storage-keys.js';
import { storeSetting } from './stored.js';

/** The switches, one per kind, each on unless the user turned it off. */
export function notifySwitches() {
  let saved = null;
  try {
    saved = JSON.parse(globalThis.localStorage?.getItem(NOTIFY_KEY) ?? 'null');
  } catch {
    // An unreadable record leaves every switch on.
  }
  const out = {};
  for (const k of NOTIFY_KINDS) out[k] = !(saved && typeof saved === 'object' && saved[k] === false);
  return out;
}

export function setNotifySwitch(kind, on) {
  if (!NOTIFY_KINDS.includes(kind)) throw new TypeError(`unknown notification kind ${kind}`);
  const next = { ...notifySwitches(), [kind]: on === true };
  // Storage full or refused: the switch holds until the page closes, and the user is told.
  detach(storeSetting(NOTIFY_KEY, JSON.stringify(next), 'The notification switches'));
}

/**
 * Hands `n` ({ kind, title, body }) to the desktop when its switch is on. Answers what the
 * native side did ("sent", or "held" while the window has the focus), or null when nothing was
 * asked; a notification never fails the flow that noticed the event.
 */
export async function sendNotification(n) {
  if (!isDesktop || !notifySwitches()[n.kind]) return null;
  try {
    return await invoke('notify', { kind: n.kind, title: n.title, body: n.body });
  } catch (e) {
    console.error(e);
    return null;
  }
}

// ---- payments ----

// The transaction ids seen on the first history page, per open account: a wallet opened
// again starts afresh.
const seenPayments = new WeakMap();

// Incoming money is told at a pace: at most one notification of each kind (rewards, payments)
// in INCOMING_GAP_MS, what came meanwhile summed in the next one. A miner's wallet receives a
// reward every few blocks; a payment from someone must not drown among them.
export const paceIo = {
  now: () => Date.now(),
  // A summary waiting to be told must not keep a test process (Node) alive; a page has no unref.
  setTimeout: (fn, ms) => {
    const t = setTimeout(fn, ms);
    t?.unref?.();
    return t;
  },
  clearTimeout: (t) => clearTimeout(t),
};
const pace = { reward: null, payment: null };
const paceTimers = { reward: null, payment: null };

function paced(kind, amounts) {
  const r = paceIncoming(kind, pace[kind], paceIo.now(), amounts);
  pace[kind] = r.state;
  if (r.out) detach(sendNotification(r.out));
  if (r.dueAt !== null && paceTimers[kind] === null) {
    paceTimers[kind] = paceIo.setTimeout(() => {
      paceTimers[kind] = null;
      paced(kind, []);
    }, Math.max(0, r.dueAt - paceIo.now()));
  }
}

/** Forgets what waits to be told and when the last was: a wallet closed takes its news with it. */
export function resetIncomingPace() {
  for (const kind of Object.keys(pace)) {
    pace[kind] = null;
    if (paceTimers[kind] !== null) paceIo.clearTimeout(paceTimers[kind]);
    paceTimers[kind] = null;
  }
}

/**
 * A first history page of `acct` was read: `rows` are `{ id, net, reward }`. Tells about the
 * rewards and payments not seen before, at the pace above. Answers how many there were (`told`)
 * and the ids listed for the first time (`news`), money or not, so that the caller can look at
 * what they changed.
 */
export function paymentsListed(acct, rows) {
  const { seen, rewards, payments, news } = freshIncoming(seenPayments.get(acct) ?? null, rows, Date.now());
  seenPayments.set(acct, seen);
  if (rewards.length > 0) paced('reward', rewards);
  if (payments.length > 0) paced('payment', payments);
  return { told: rewards.length + payments.length, news };
}

// ---- programs ----

let lastRunning = {};
let stops = new Set();
let lastBlocks = null;

const askFollowers = [];

/** Calls `fn(program, 'start' | 'stop')` whenever a start or stop of a program is asked for. */
export function onProgramAsk(fn) {
  askFollowers.push(fn);
}

function tellAsk(program, what) {
  for (const fn of askFollowers) {
    try {
      fn(program, what);
    } catch (e) {
      console.error(e);
    }
  }
}

/** The user asked `program` (miner, stratum, pool, node) to stop: its end is no news. */
export function stopAsked(program) {
  stops.add(program);
  tellAsk(program, 'stop');
}

/** The user started `program`: from now on its end is news again. */
export function startAsked(program) {
  stops.delete(program);
  tellAsk(program, 'start');
}

/** A reading of which programs run, `{ program: running }`; only the programs named are looked at. */
export function programsSeen(running) {
  const r = endedPrograms(lastRunning, running, stops);
  stops = r.stops;
  lastRunning = { ...lastRunning, ...running };
  for (const program of r.ended) detach(sendNotification(endedNotification(program)));
}

/** The bridge's count of blocks found, from a mining status. */
export function blocksSeen(total) {
  const found = newBlocks(lastBlocks, total);
  lastBlocks = total;
  if (found > 0) detach(sendNotification(blockNotification(found, total)));
}
