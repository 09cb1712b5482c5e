// Pauses of the mining programs (while the computer is in use, and the like): which role is
// held and why. A paused program's stop is no end, and nothing restarts it while the pause
// lasts. Until the pauses are built this holds none.

import { announcer } from '../core/announcer.js';

const news = announcer();

/** Why `role` (node, miner, stratum, pool) is paused, or null when it is not. */
export function pausedReason(role) {
  void role;
  return null;
}

/** Calls `fn(role, reason)` whenever a pause begins (`reason` a text) or ends (null). */
export const onPauseChange = news.follow;
