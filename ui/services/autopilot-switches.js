// The Autopilot switches, kept in the page's storage: "Keep it running" per program, "Ask
// before closing while mining", "Resume mining when the app starts". Unreadable or missing
// values read as the defaults.
import { KEEP_RUNNING_KEY } from './storage-keys.js';

export const KEEP_ROLES = Object.freeze(['node', 'miner', 'stratum', 'pool']);
const DEFAULTS = Object.freeze({ askClose: true, resumeStart: false });

function saved() {
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(KEEP_RUNNING_KEY) ?? 'null');
    return v && typeof v === 'object' ? v : {};
  } catch {
    return {};
  }
}

/** `{ keep: { node, miner, stratum, pool }, askClose, resumeStart }`, each a boolean. */
export function autopilotSwitches() {
  const s = saved();
  const keep = {};
  for (const r of KEEP_ROLES) keep[r] = s.keep?.[r] !== false;
  const bool = (k) => (typeof s[k] === 'boolean' ? s[k] : DEFAULTS[k]);
  return { keep, askClose: bool('askClose'), resumeStart: bool('resumeStart') };
}

function store(next) {
  try {
    globalThis.localStorage?.setItem(KEEP_RUNNING_KEY, JSON.stringify(next));
  } catch {
    // Storage full or refused: the switch holds until the page closes.
  }
  current = next;
}

let current = null;

/** The switches as last read or set (read once from storage). */
export function switches() {
  current ??= autopilotSwitches();
  return current;
}

/** Sets "Keep it running" for one role. */
export function setKeep(role, on) {
  if (!KEEP_ROLES.includes(role)) throw new TypeError(`unknown program ${role}`);
  const s = switches();
  store({ ...s, keep: { ...s.keep, [role]: on === true } });
}

/** Sets `askClose` or `resumeStart`. */
export function setSwitch(name, on) {
  if (name !== 'askClose' && name !== 'resumeStart') throw new TypeError(`unknown switch ${name}`);
  store({ ...switches(), [name]: on === true });
}
