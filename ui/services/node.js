// The local node as the page sees it: its status record, keeping it running for mining, and
// the sync poll, which runs from start-up and whose answers the screens draw (the dashboard's
// sync and network-node cards, the Mining screen's sync card). The poll hands each answer to
// its followers; it knows none of them.
//
// In an ordinary browser there is no node: the poll only says so, once.
import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import { latest } from '../core/latest.js';
import { invoke, isDesktop } from './bridge.js';
import { programsSeen, startAsked } from './desktop-notifications.js';

export const SYNC_POLL_MS = 4000;

let syncPoll = null;

/** The node's status record, or null when the native side could not answer. */
export async function status() {
  let rec;
  try {
    rec = await invoke('node_status');
  } catch {
    return null;
  }
  // Every reading of the node counts, whichever screen asked: one that ended by itself is told about.
  if (typeof rec?.running === 'boolean') programsSeen({ node: rec.running });
  return rec;
}

// Ticks overlap when a request is slow; an answer to an older request must
// not overwrite what a newer one already showed (say, "running" just after
// the user pressed Stop).
export function latestOnly() {
  const turn = latest();
  return async (request, render) => {
    const ticket = turn.take();
    const value = await request();
    if (ticket.land()) render(value);
  };
}

const syncNews = announcer();

/**
 * Calls `fn(rec)` with every sync answer: a status record, null when the node could not be
 * asked, or `{ light: true }` in an ordinary browser, where no node runs.
 */
export const onSyncStatus = syncNews.follow;

function tell(rec) {
  syncNews.announce(rec);
}

const syncRender = latestOnly();

function syncTick() {
  return syncRender(status, tell);
}

/**
 * Reads the node's status now and hands it to the sync followers, as a poll tick would; answers
 * the record (undefined when a newer reading landed first). A start or stop shows on every card
 * at once, not at the next tick.
 */
export async function syncNow() {
  let got;
  await syncRender(status, (rec) => {
    got = rec;
    tell(rec);
  });
  return got;
}

export function startSyncPoll() {
  if (!isDesktop) {
    tell({ light: true });
    return undefined;
  }
  clearInterval(syncPoll);
  syncPoll = setInterval(syncTick, SYNC_POLL_MS);
  return syncTick();
}

/** Starts the local node a miner needs (a failure is the miner start's to report) and polls it. */
export async function nodeEnsure() {
  if (!isDesktop) return;
  try {
    startAsked('node');
    await invoke('start_node', { archival: false });
  } catch {
    // The miner start that follows reports its own failure.
  }
  detach(startSyncPoll());
}
