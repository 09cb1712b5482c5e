// The mining programs as the page sees them: the 4-second `mining_status` poll, which runs from
// start-up in the desktop app whatever tab shows, and the starts and stops of the solo miner, the
// ASIC bridge and a pool engine. Every answer is announced with the node's latest sync record,
// so each screen draws its own part of it (the Mining screen, the dashboard's mining card, the
// sidebar's sign) and the notifications hear of a program that ended or a block found even while
// the Mining tab was never opened.
//
// In an ordinary browser there is no native layer: the poll never runs and starts refuse.
import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import { latest } from '../core/latest.js';
import { figures, sourcesOf } from '../core/mining-state.js';
import { invoke, isDesktop } from './bridge.js';
import { blocksSeen, programsSeen, startAsked, stopAsked } from './desktop-notifications.js';
import { onSyncStatus } from './node.js';

export const MINE_POLL_MS = 4000;

/** The programs this service starts and stops, with their bridge commands. */
export const ROLES = Object.freeze({
  miner: { start: 'start_solo_miner', stop: 'stop_miner' },
  stratum: { start: 'start_stratum', stop: 'stop_stratum' },
  pool: { start: 'start_pool_miner', stop: 'stop_pool_miner' },
});

const news = announcer();
let poll = null;
// The latest status answer (null before the first), when it came, and the node's record.
let rec = null;
let at = 0;
let node;
// What each role was last started with, so a program can be started again as it was.
const lastArgs = new Map();
// Ticks overlap when an answer is slow; an older answer never overwrites a newer one (say,
// "Active" just after the user pressed Stop).
const ticks = latest();

/**
 * Calls `fn({ rec, node, at })` with every status answer and every node record: `rec` is the
 * latest `mining_status` answer (null before the first), `node` the latest sync record.
 */
export const onMiningStatus = news.follow;

/** The latest reading, as announced. */
export function miningStatus() {
  return { rec, node, at };
}

function tell() {
  news.announce({ rec, node, at });
}

async function tick() {
  const ticket = ticks.take();
  let answer;
  try {
    answer = await invoke('mining_status');
  } catch {
    return; // a failed tick changes nothing
  }
  if (!ticket.land()) return;
  rec = answer;
  at = Date.now();
  const s = sourcesOf(rec);
  programsSeen({ miner: s.miner.running, stratum: s.stratum.running, pool: s.pool.running });
  blocksSeen(figures(rec).blocks);
  tell();
}

/** Starts (or restarts) the poll; answers the first tick. Nothing runs in a browser. */
export function startMiningPoll() {
  if (!isDesktop) return Promise.resolve();
  clearInterval(poll);
  poll = setInterval(() => detach(tick()), MINE_POLL_MS);
  return tick();
}

/** Asks for a status now: a start or stop shows its effect at once, not at the next tick. */
export function refreshMining() {
  if (!isDesktop) return Promise.resolve();
  return tick();
}

/** The arguments `role` was last started with, or undefined. */
export function lastStart(role) {
  return lastArgs.get(role);
}

function roleOf(role) {
  if (!Object.hasOwn(ROLES, role)) throw new TypeError(`unknown mining role ${role}`);
  return ROLES[role];
}

/** Starts `role` with `args` (its bridge command's arguments); rejects with the native error. */
export async function startRole(role, args) {
  const r = roleOf(role);
  startAsked(role);
  const answer = await invoke(r.start, args);
  lastArgs.set(role, args ?? {});
  detach(refreshMining());
  return answer;
}

/** Stops `role` as the user asked; rejects with the native error. */
export async function stopRole(role) {
  const r = roleOf(role);
  stopAsked(role);
  const answer = await invoke(r.stop);
  detach(refreshMining());
  return answer;
}

// The node's sync record decides whether the solo miner and the bridge can mine.
onSyncStatus((n) => {
  node = n;
  if (rec !== null) tell();
});
