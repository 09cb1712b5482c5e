// "Keep it running": follows which programs run (the node, the solo miner, the ASIC bridge, a
// pool engine) and starts one that ended by itself again with the settings it was started with,
// after a growing wait and up to a limit (core/restarts.js). Before a restart it reads how the
// program ended and its last log lines, since the start empties the log. It tells the desktop
// about restarts and giving up, and announces its state to the screens that draw it.
//
// The user's Stop is final, and a program held by a pause (program-pauses.js) is neither an
// end nor restarted.
import { announcer } from '../core/announcer.js';
import { due, endHow, initial, logLines, recentRestarts, stateLine, step } from '../core/restarts.js';
import { invoke, isDesktop } from './bridge.js';
import { now } from './clock.js';
import { KEEP_ROLES, setKeep, switches } from './autopilot-switches.js';
import { onProgramAsk, sendNotification } from './desktop-notifications.js';
import { onPauseChange, pausedReason } from './program-pauses.js';

export const TICK_MS = 1000;
export const TITLES = Object.freeze({ node: 'Local node', miner: 'Solo miner', stratum: 'ASIC bridge', pool: 'Pool engine' });

const roles = {};
// `asked`: when the user last asked for a start that no reading has shown running yet.
for (const r of KEEP_ROLES) roles[r] = { st: initial(true), running: null, busy: false, asked: null };

/** A start asked for is judged by readings from this long after it, for this long. */
export const ASK_SETTLE_MS = 500;
export const ASK_LIFE_MS = 15_000;

// How a role is started again: set by the page's start-up, so this service knows no screen.
let startProgram = async () => {
  throw new Error('nothing can start it yet');
};
let canStart = () => false;
let ticker = null;
let following = false;
const news = announcer();

function errText(e) {
  return typeof e === 'string' ? e : String(e?.message ?? e);
}

/**
 * What the screens draw: per role `{ phase, line, tone, on, restarts, lastEnd, events }`;
 * `restarting`, the first role that waits for its restart (null when none does); and
 * `continuing`, whether a miner that stopped is still expected back (its end is being read, or
 * its restart waits), so that a run of mining has not ended.
 */
export function keepRunningView(at = now()) {
  const out = { roles: {}, restarting: null, continuing: false };
  for (const r of KEEP_ROLES) {
    const { st } = roles[r];
    const line = stateLine(st, at);
    out.roles[r] = {
      phase: st.phase, line: line.text, tone: line.tone, on: st.on,
      restarts: recentRestarts(st, at).length,
      lastEnd: st.lastEnd, events: st.events,
    };
    if (st.phase === 'waiting' && out.restarting === null) out.restarting = { role: r, title: TITLES[r], line: line.text };
    if ((r === 'miner' || r === 'stratum') && st.on && (st.phase === 'waiting' || st.phase === 'running')) out.continuing = true;
  }
  return out;
}

/** Calls `fn(view)` with every change of state, and every second while a restart waits. */
export const onKeepRunning = news.follow;

// The second's tick counts a waiting restart down and starts it when due; with nothing waiting
// it would only wake the page.
function keepTicking() {
  const waiting = following && KEEP_ROLES.some((r) => roles[r].st.phase === 'waiting');
  if (waiting && ticker === null) ticker = setInterval(tick, TICK_MS);
  else if (!waiting && ticker !== null) {
    clearInterval(ticker);
    ticker = null;
  }
}

function tell() {
  keepTicking();
  news.announce(keepRunningView());
}

function apply(r, event) {
  roles[r].st = step(roles[r].st, event, now());
}

function gaveUpNotice(r) {
  const { st } = roles[r];
  if (st.phase !== 'gave-up') return;
  sendNotification({ kind: 'ended', title: `${TITLES[r]} stopped`, body: `${TITLES[r]}: ${stateLine(st, now()).text}.` });
}

async function ended(r) {
  if (pausedReason(r) !== null) {
    apply(r, { type: 'paused' });
    tell();
    return;
  }
  if (roles[r].st.phase !== 'running') return;
  let report = null;
  try {
    report = await invoke('program_end', { role: r });
  } catch {
    // How it ended stays unknown; it is still restarted.
  }
  apply(r, { type: 'ended', how: endHow(report), lines: logLines(report?.lines), restartable: canStart(r) });
  gaveUpNotice(r);
  tell();
}

// A program the user started may end before any reading saw it run (an engine that refuses
// its arguments at once): the native side still knows the end, since a start forgets the last.
async function endedUnseen(r, askedAt) {
  let report = null;
  try {
    report = await invoke('program_end', { role: r });
  } catch {
    return;
  }
  if (report?.ended !== true || roles[r].st.phase === 'running' || roles[r].busy) return;
  roles[r].st = step(roles[r].st, { type: 'started' }, askedAt);
  roles[r].running = true;
  await ended(r);
}

/**
 * A reading of which programs run, `{ role: running }` (roles not named were not looked at).
 * A program seen running that this service did not start is taken as started by the user.
 */
export function programsRunning(running) {
  const at = now();
  for (const [r, on] of Object.entries(running)) {
    const role = roles[r];
    if (!role || typeof on !== 'boolean') continue;
    const was = role.running;
    role.running = on;
    const asked = role.asked;
    if (on || (asked !== null && at - asked > ASK_LIFE_MS)) role.asked = null;
    if (on && was !== true && role.st.phase !== 'running' && !role.busy) {
      apply(r, { type: 'started' });
      tell();
    } else if (!on && was === true && !role.busy) {
      ended(r).catch((e) => console.error(e));
    } else if (!on && role.asked !== null && at - role.asked >= ASK_SETTLE_MS && !role.busy) {
      role.asked = null;
      endedUnseen(r, asked).catch((e) => console.error(e));
    }
  }
}

async function restart(r) {
  const role = roles[r];
  role.busy = true;
  try {
    if (pausedReason(r) !== null) {
      apply(r, { type: 'paused' });
      return;
    }
    const how = role.st.lastEnd?.how ?? 'an unknown status';
    try {
      await startProgram(r);
    } catch (e) {
      apply(r, { type: 'start-failed', how: errText(e) });
      gaveUpNotice(r);
      return;
    }
    apply(r, { type: 'restarted' });
    // Taken as running from now: one that ends again before the next reading still ended.
    role.running = true;
    sendNotification({ kind: 'ended', title: `${TITLES[r]} restarted`, body: `${TITLES[r]} ended with ${how} and was started again.` });
  } finally {
    role.busy = false;
    tell();
  }
}

function tick() {
  const at = now();
  let waiting = false;
  for (const r of KEEP_ROLES) {
    const role = roles[r];
    if (role.busy) continue;
    if (due(role.st, at)) restart(r).catch((e) => console.error(e));
    else if (role.st.phase === 'waiting') waiting = true;
  }
  if (waiting) tell();
  else keepTicking();
}

/** Turns "Keep it running" on or off for `role`; a restart that waits is dropped when off. */
export function setKeepRunning(r, on) {
  setKeep(r, on);
  apply(r, { type: 'switch', on });
  tell();
}

/**
 * Starts following: `start(role)` starts a role again with its last settings (answers once the
 * native side did, rejects with its error); `known(role)` says whether those settings are known
 * (a program taken back from an earlier run has none). Nothing runs in an ordinary browser.
 */
export function startKeepRunning(start, known = () => true) {
  if (typeof start === 'function') startProgram = start;
  if (typeof known === 'function') canStart = known;
  const keep = switches().keep;
  for (const r of KEEP_ROLES) apply(r, { type: 'switch', on: keep[r] });
  if (!isDesktop) return;
  following = true;
  tell();
}

// The user's Stop is final; a pause is never an end.
onProgramAsk((r, what) => {
  if (!roles[r] || roles[r].busy) return;
  if (what === 'start') {
    roles[r].asked = now();
    return;
  }
  if (what !== 'stop') return;
  roles[r].asked = null;
  apply(r, { type: 'stopped' });
  tell();
});
onPauseChange((r, reason) => {
  if (!roles[r] || reason === null || reason === undefined) return;
  apply(r, { type: 'paused' });
  tell();
});
