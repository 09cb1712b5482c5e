// Desktop notifications: the user's switches, and the readings that decide when one is due.
// The native side shows a notification only while the window is not focused; in an ordinary
// browser nothing is ever sent.
//
// Screens and services hand their readings here (a history page, a mining status, a node
// status) and say when the user stops or starts a program; this module knows none of them.
import { detach } from '../core/async.js';
import {
  NOTIFY_KINDS, blockNotification, endedNotification, endedPrograms, freshPayments, newBlocks,
  paymentNotification,
} from '../core/notifications.js';
import { invoke, isDesktop } from './bridge.js';
import { NOTIFY_KEY } from './storage-keys.js';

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
  try {
    globalThis.localStorage?.setItem(NOTIFY_KEY, JSON.stringify(next));
  } catch {
    // Storage full or refused: the switch holds until the page closes.
  }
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

/**
 * A first history page of `acct` was read: `rows` are `{ id, net }`. Tells about the payments
 * not seen before. Answers how many there were (`told`) and the ids listed for the first time
 * (`news`), payments or not, so that the caller can look at what they changed.
 */
export function paymentsListed(acct, rows) {
  const { seen, fresh, news } = freshPayments(seenPayments.get(acct) ?? null, rows, Date.now());
  seenPayments.set(acct, seen);
  if (fresh.length > 0) detach(sendNotification(paymentNotification(fresh)));
  return { told: fresh.length, news };
}

// ---- programs ----

let lastRunning = {};
let stops = new Set();
let lastBlocks = null;

/** The user asked `program` (miner, stratum, pool, node) to stop: its end is no news. */
export function stopAsked(program) {
  stops.add(program);
}

/** The user started `program`: from now on its end is news again. */
export function startAsked(program) {
  stops.delete(program);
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
