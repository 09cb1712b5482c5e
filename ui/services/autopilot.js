// Mining that steps aside: every few seconds the session's idle time, another program's full
// screen and the cards' sensors are read, and the rules (core/autopilot.js) decide whether the
// GPU programs (the solo miner, a pool engine) may run. A pause stops a program as a Stop does;
// the resume starts it again with the arguments it last ran with. The node and the ASIC bridge
// never pause: they do not use this computer's GPU. The user's intent stays on throughout, and
// program-pauses.js tells anyone who asks that the stop was a pause, not a crash.
//
// The poll runs from start-up in the desktop app, whatever tab shows and whether or not the
// window is seen. What the screens draw goes out as one notice (`onAutopilot`).
import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import {
  decide, idleKnown, pauseForHour, pauseText, readSettings, resumeNow, sensorsText,
} from '../core/autopilot.js';
import { sourcesOf } from '../core/mining-state.js';
import { invoke, isDesktop } from './bridge.js';
import { earnState, onEarn } from './earn.js';
import { lastStart, miningStatus, onMiningStatus, startRole, stopRole } from './mining.js';
import { unloadModel } from './model-unload.js';
import { setPause } from './program-pauses.js';
import { AUTOPILOT_KEY } from './storage-keys.js';

export const AUTOPILOT_POLL_MS = 3000;
/** The programs that use this computer's GPU, in the order they pause. */
export const GPU_ROLES = Object.freeze(['miner', 'pool']);
export const ROLE_NAMES = Object.freeze({ miner: 'Solo miner', pool: 'Pool engine' });
const EVENTS_KEPT = 30;

// Indirection for tests: the bridge, the mining programs, the clock, storage and timers.
export const io = {
  invoke,
  startRole,
  stopRole,
  lastStart,
  miningStatus,
  unloadModel,
  earnOn: () => earnState().earnOn === true,
  now: () => Date.now(),
  storage: () => globalThis.localStorage,
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (t) => clearInterval(t),
};

const news = announcer();
let settings = readSettings(null);
let readings = { idle: null, fullscreen: false, tempC: null, powerW: null, ai: { busy: false, lastAnswerAt: null } };
let memory = {};
let decision = { reason: null, resumeAt: null, tempHeld: false, tempC: null };
// The roles this service paused, each with the arguments to start it again.
const paused = new Map();
// The GPU went to the AI worker during this pause: its model is unloaded before a miner returns.
let handedToAi = false;
let events = [];
let poll = null;
let stepping = null;
let again = false;

/**
 * Calls `fn(state)` after every step and every change of the settings: `state` holds the
 * settings, `reason` and `text` of a pause now (null for none), `paused` (the roles paused),
 * `mining` (a GPU program runs), `sensors` ({ tempC, powerW, text }), `idle` ({ known, source }),
 * `fullscreenKnown` and `events` ([{ at, text }], newest first).
 */
export const onAutopilot = news.follow;

/** The state as announced. */
export function autopilotState() {
  const now = io.now();
  const running = GPU_ROLES.filter((r) => runningNow()[r]);
  return {
    settings,
    reason: paused.size > 0 ? decision.reason : null,
    text: paused.size > 0 ? pauseText(decision, settings, now) : null,
    holding: decision.reason,
    holdingText: pauseText(decision, settings, now),
    paused: [...paused.keys()],
    mining: running.length > 0,
    sensors: { tempC: readings.tempC, powerW: readings.powerW, text: sensorsText(readings.tempC, readings.powerW) },
    idle: { known: idleKnown(readings.idle), source: readings.idle?.source ?? 'none' },
    fullscreenKnown: readings.fullscreenSource === 'x11',
    events,
  };
}

// A step every few seconds mostly finds what the last one found: the screens hear of a change
// only, since each announcement redraws the card, the sidebar and the Mining screen's state.
let told = '';
function tell() {
  const st = autopilotState();
  const key = JSON.stringify(st);
  if (key === told) return;
  told = key;
  news.announce(st);
}

function runningNow() {
  const s = sourcesOf(io.miningStatus()?.rec ?? null);
  return { miner: s.miner.running, pool: s.pool.running };
}

function note(text) {
  events = [{ at: io.now(), text }, ...events].slice(0, EVENTS_KEPT);
}

function load() {
  let text = null;
  try {
    text = io.storage()?.getItem(AUTOPILOT_KEY) ?? null;
  } catch {
    text = null;
  }
  settings = readSettings(text);
}

function save() {
  try {
    io.storage()?.setItem(AUTOPILOT_KEY, JSON.stringify(settings));
  } catch {
    // Storage refused: the switches hold until the app ends.
  }
}

function errText(e) {
  return typeof e === 'string' ? e : String(e?.message ?? e);
}

async function reading(name) {
  try {
    return await io.invoke(name, {});
  } catch {
    return null;
  }
}

// The idle source is asked on every step, whether or not away-only mining is on: the switch
// must know whether it can be offered.
// A reading no switch of the user's decides on is only shown (the card's GPU figures, whether
// the session tells its idle time): asked for at this slower pace, since every question of the
// bridge wakes the app, the session bus and the X server.
export const SHOWN_ONLY_MS = 30000;
const askedAt = { idle: -Infinity, gpu: -Infinity };

// Whether `what` is due at `now`: at every step while a switch decides on it, else now and then.
function due(what, deciding, now) {
  if (!deciding && now - askedAt[what] < SHOWN_ONLY_MS) return false;
  askedAt[what] = now;
  return true;
}

async function readAll() {
  const now = io.now();
  const askIdle = due('idle', settings.away, now);
  const askGpu = due('gpu', settings.temp, now);
  const [idle, full, gpu] = await Promise.all([
    askIdle ? reading('session_idle') : Promise.resolve(undefined),
    settings.fullscreen ? reading('fullscreen_app') : Promise.resolve(null),
    askGpu ? reading('gpu_sensors') : Promise.resolve(undefined),
  ]);
  readings = {
    ...readings,
    ...(idle === undefined ? {} : { idle: idle && typeof idle === 'object' ? idle : null }),
    fullscreen: full?.fullscreen === true,
    fullscreenSource: full?.source ?? readings.fullscreenSource ?? null,
    ...(gpu === undefined ? {} : {
      tempC: typeof gpu?.temp_c === 'number' ? gpu.temp_c : null,
      powerW: typeof gpu?.power_w === 'number' ? gpu.power_w : null,
    }),
  };
}

async function pauseRoles(reason, text) {
  if (reason === 'ai') handedToAi = true;
  const running = runningNow();
  for (const role of GPU_ROLES) {
    // Paused and still stopped: only the reason may have changed. Paused but running again, the
    // user started it meanwhile: it pauses once more, with what it was started with now.
    if (paused.has(role) && !running[role]) {
      setPause(role, reason);
      continue;
    }
    if (!running[role]) continue;
    const args = io.lastStart(role);
    // A program this page never started (left from an earlier run) cannot be started again as
    // it was: it keeps running rather than be lost.
    if (args === undefined) continue;
    // Told before the stop, so no one who watches the program takes its end for a crash.
    setPause(role, reason);
    paused.set(role, args);
    try {
      await io.stopRole(role);
      note(`${ROLE_NAMES[role]}: ${text}`);
    } catch (e) {
      paused.delete(role);
      setPause(role, null);
      note(`${ROLE_NAMES[role]}: could not pause (${errText(e)})`);
    }
  }
}

async function resumeRoles() {
  if (paused.size === 0) return;
  if (handedToAi) {
    handedToAi = false;
    try {
      await io.unloadModel();
    } catch {
      // A runner that cannot unload keeps its model; the miner starts all the same.
    }
  }
  for (const [role, args] of [...paused]) {
    paused.delete(role);
    setPause(role, null);
    try {
      await io.startRole(role, args);
      note(`${ROLE_NAMES[role]}: resumed`);
    } catch (e) {
      note(`${ROLE_NAMES[role]}: could not resume (${errText(e)})`);
    }
  }
}

async function stepOnce() {
  await readAll();
  const now = io.now();
  if (settings.pauseUntil !== null && settings.pauseUntil <= now) {
    settings = resumeNow(settings);
    save();
  }
  // With the worker off, the GPU has no one to be handed to.
  const ai = io.earnOn() ? readings.ai : { busy: false, lastAnswerAt: null };
  decision = decide(settings, { ...readings, ai }, now, memory);
  memory = decision;
  if (decision.reason !== null) await pauseRoles(decision.reason, pauseText(decision, settings, now));
  else await resumeRoles();
}

/**
 * One look and one decision. A step asked for while one runs follows it at once; the answer
 * settles when the steps in a row have ended.
 */
export function autopilotStep() {
  if (stepping !== null) {
    again = true;
    return stepping;
  }
  stepping = (async () => {
    try {
      do {
        again = false;
        await stepOnce();
        tell();
      } while (again);
    } finally {
      stepping = null;
    }
  })();
  return stepping;
}

/** Starts the poll (desktop app only); answers the first step. */
export function startAutopilot() {
  load();
  if (!isDesktop) {
    tell();
    return Promise.resolve();
  }
  if (poll !== null) io.clearInterval(poll);
  poll = io.setInterval(() => detach(autopilotStep()), AUTOPILOT_POLL_MS);
  return autopilotStep();
}

/** Changes some settings (the card's switches and fields); stored, and decided on at once. */
export function changeAutopilot(changes) {
  settings = readSettings(JSON.stringify({ ...settings, ...changes }));
  save();
  tell();
  if (isDesktop) detach(autopilotStep());
}

/** "Pause for 1 hour". */
export function pauseHour() {
  settings = pauseForHour(settings, io.now());
  save();
  note(`Paused by you for an hour`);
  tell();
  if (isDesktop) detach(autopilotStep());
}

/** "Resume now": the user's own pause ends; standing rules still apply. */
export function resumeByUser() {
  settings = resumeNow(settings);
  save();
  tell();
  if (isDesktop) detach(autopilotStep());
}

/** The user stopped `role` while it was paused: it stays off, and is not started again. */
export function forgetPause(role) {
  if (!paused.delete(role)) return;
  setPause(role, null);
  tell();
}

// The Earn worker's state line says when it answers a task; the GPU goes to it for that time
// and a little after.
onEarn((n) => {
  if (typeof n?.status !== 'string') return;
  const answering = n.status.startsWith('Answering a task');
  if (answering === readings.ai.busy) return;
  readings = {
    ...readings,
    ai: answering ? { busy: true, lastAnswerAt: readings.ai.lastAnswerAt } : { busy: false, lastAnswerAt: io.now() },
  };
  if (isDesktop && poll !== null) detach(autopilotStep());
});

// A program the user started while a rule holds is paused at the next status, not a poll later.
onMiningStatus(() => {
  if (poll === null || decision.reason === null) return;
  const running = runningNow();
  if (GPU_ROLES.some((r) => running[r] && !paused.has(r))) detach(autopilotStep());
});
