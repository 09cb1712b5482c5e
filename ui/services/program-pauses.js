// Which mining programs are paused on purpose, and why. The autopilot writes it; whoever must
// tell a pause from a crash (the restart rules, the screens' state lines) reads it: a program
// paused here was stopped as a Stop does, and its user still wants it on.
import { announcer } from '../core/announcer.js';

const news = announcer();
const reasons = new Map();

/**
 * Why `role` ("miner", "pool") is paused: "user", "temp", "hours", "ai", "fullscreen" or "away";
 * null when it is not paused.
 */
export function pausedReason(role) {
  return reasons.get(role) ?? null;
}

/** Calls `fn(role, reason)` whenever a program is paused (reason a text) or resumed (null). */
export const onPauseChange = news.follow;

/** Records that `role` is paused with `reason`, or resumed with null; tells only of a change. */
export function setPause(role, reason) {
  const was = reasons.get(role) ?? null;
  const now = typeof reason === 'string' && reason !== '' ? reason : null;
  if (was === now) return;
  if (now === null) reasons.delete(role);
  else reasons.set(role, now);
  news.announce(role, now);
}
