// Mining that steps aside: whether the GPU programs (solo miner, pool engine)
// may run now, and if not, why and until when. Pure: the settings, the
// readings of the session and the cards, and the time come in; a decision and
// its words go out. The service polls, remembers and acts.

export const MINUTE_MS = 60 * 1000;
const DAY_MIN = 24 * 60;
const WEEK_MIN = 7 * DAY_MIN;

/** The GPU stays with the AI worker this long after its last answer. */
export const AI_HOLD_MS = 30 * 1000;
/** A card that tripped the guard must cool this far below the limit. */
export const TEMP_HYSTERESIS_C = 10;
export const MAN_PAUSE_MS = 60 * MINUTE_MS;

// The pause reasons, strongest first: the user's own word, then the card's
// safety, then the user's standing rules.
export const REASONS = Object.freeze(['user', 'temp', 'hours', 'ai', 'fullscreen', 'away']);

const WEEKDAYS = Object.freeze(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);

/** Every switch off but the GPU hand-over; the window is an example until the user edits it. */
export const AUTOPILOT_DEFAULTS = Object.freeze({
  away: false,
  awayMin: 5,
  fullscreen: false,
  hours: false,
  windows: Object.freeze([Object.freeze({ days: Object.freeze([0, 1, 2, 3, 4, 5, 6]), from: '22:00', to: '07:00' })]),
  ai: true,
  temp: false,
  tempLimit: 85,
  pauseUntil: null,
});

const HHMM = /^([01]\d|2[0-3]):([0-5]\d)$/;

/** "22:00" as minutes after midnight; null for anything else. */
export function clockMinutes(text) {
  const m = typeof text === 'string' ? HHMM.exec(text) : null;
  return m ? Number(m[1]) * 60 + Number(m[2]) : null;
}

function boundedInt(v, lo, hi, fallback) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isInteger(n) && n >= lo && n <= hi ? n : fallback;
}

/** One window as stored, or null when it is not one: days 0 (Sunday) to 6, two clock times. */
export function windowFrom(w) {
  if (!w || typeof w !== 'object') return null;
  const days = Array.isArray(w.days) ? [...new Set(w.days.filter((d) => Number.isInteger(d) && d >= 0 && d <= 6))].sort() : [];
  if (days.length === 0 || clockMinutes(w.from) === null || clockMinutes(w.to) === null) return null;
  return { days, from: w.from, to: w.to };
}

/** The settings record from whatever storage held; every unreadable member takes its default. */
export function readSettings(text) {
  let raw = null;
  try {
    raw = typeof text === 'string' ? JSON.parse(text) : null;
  } catch {
    raw = null;
  }
  const r = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  const d = AUTOPILOT_DEFAULTS;
  const bool = (v, dv) => (typeof v === 'boolean' ? v : dv);
  return {
    away: bool(r.away, d.away),
    awayMin: boundedInt(r.awayMin, 1, 240, d.awayMin),
    fullscreen: bool(r.fullscreen, d.fullscreen),
    hours: bool(r.hours, d.hours),
    windows: Array.isArray(r.windows) ? r.windows.map(windowFrom).filter(Boolean) : d.windows.map(windowFrom),
    ai: bool(r.ai, d.ai),
    temp: bool(r.temp, d.temp),
    tempLimit: boundedInt(r.tempLimit, 40, 110, d.tempLimit),
    pauseUntil: Number.isFinite(r.pauseUntil) ? r.pauseUntil : null,
  };
}

export const AWAY_MIN_RANGE = Object.freeze([1, 240]);
export const TEMP_LIMIT_RANGE = Object.freeze([40, 110]);

// ---- mining hours -------------------------------------------------------

// Each window as spans of the week in minutes from Sunday 00:00, local time.
// A window whose end is not after its start runs past midnight; equal times
// are the whole day.
function spans(windows) {
  const out = [];
  for (const w of windows) {
    const from = clockMinutes(w.from);
    const to = clockMinutes(w.to);
    const length = (to - from + DAY_MIN) % DAY_MIN || DAY_MIN;
    for (const d of w.days) out.push({ start: d * DAY_MIN + from, length });
  }
  return out;
}

function weekMinute(now) {
  return now.getDay() * DAY_MIN + now.getHours() * 60 + now.getMinutes();
}

/** Whether `now` (a Date) falls in one of the weekly windows. */
export function inHours(windows, now) {
  const m = weekMinute(now);
  return spans(windows).some((s) => (m - s.start + WEEK_MIN) % WEEK_MIN < s.length);
}

// Local clock arithmetic: a Date built from fields keeps the wall-clock time
// across a change of summer time.
function addMinutes(now, minutes) {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes() + minutes);
}

/** When the next window begins after `now`; null when there is none. */
export function nextWindowStart(windows, now) {
  const m = weekMinute(now);
  let best = null;
  for (const s of spans(windows)) {
    const ahead = (s.start - m + WEEK_MIN) % WEEK_MIN || WEEK_MIN;
    if (best === null || ahead < best) best = ahead;
  }
  return best === null ? null : addMinutes(now, best);
}

// ---- the temperature guard -------------------------------------------------

/**
 * Whether the guard holds the GPU: it trips above the limit and lets go only
 * once the card is the hysteresis below it. No reading lets go: there is
 * nothing to guard on.
 */
export function tempHolds(wasHolding, tempC, limit) {
  if (typeof tempC !== 'number' || !Number.isFinite(tempC)) return false;
  return wasHolding ? tempC > limit - TEMP_HYSTERESIS_C : tempC > limit;
}

// ---- away ------------------------------------------------------------------

/** Whether some idle source answered: without one, away-only mining cannot be offered. */
export function idleKnown(idle) {
  return !!idle && (idle.locked === true || (typeof idle.idle_ms === 'number' && idle.source !== 'none'));
}

/** Whether the user is away: the screen is locked, or no input for `awayMin` minutes. */
export function isAway(idle, awayMin) {
  if (!idle) return false;
  if (idle.locked === true) return true;
  return typeof idle.idle_ms === 'number' && idle.idle_ms >= awayMin * MINUTE_MS;
}

// ---- the decision ----------------------------------------------------------

/**
 * Why the GPU programs must pause now, strongest reason first, or reason null.
 * `readings`: { idle: {source, idle_ms, locked} | null, fullscreen: boolean,
 * tempC: number | null, ai: { busy, lastAnswerAt } } (lastAnswerAt in ms, or
 * null); `memory.tempHeld` is the guard's state from the last decision.
 * Answers { reason, resumeAt (ms or null), tempHeld, tempC }.
 */
export function decide(settings, readings, nowMs, memory = {}) {
  const now = new Date(nowMs);
  const tempHeld = settings.temp && tempHolds(!!memory.tempHeld, readings.tempC, settings.tempLimit);
  const held = (reason, resumeAt = null) => ({ reason, resumeAt, tempHeld, tempC: readings.tempC ?? null });
  if (settings.pauseUntil !== null && settings.pauseUntil > nowMs) return held('user', settings.pauseUntil);
  if (tempHeld) return held('temp');
  if (settings.hours && !inHours(settings.windows, now)) {
    return held('hours', nextWindowStart(settings.windows, now)?.getTime() ?? null);
  }
  const ai = readings.ai ?? {};
  if (settings.ai) {
    if (ai.busy) return held('ai');
    if (typeof ai.lastAnswerAt === 'number' && nowMs - ai.lastAnswerAt < AI_HOLD_MS) {
      return held('ai', ai.lastAnswerAt + AI_HOLD_MS);
    }
  }
  if (settings.fullscreen && readings.fullscreen === true) return held('fullscreen');
  if (settings.away && idleKnown(readings.idle) && !isAway(readings.idle, settings.awayMin)) return held('away');
  return held(null);
}

// ---- words -------------------------------------------------------------------

function pad2(n) {
  return String(n).padStart(2, '0');
}

/** "15:40" in local time; a time beyond the next 24 hours carries its weekday: "Sat 00:00". */
export function clockText(atMs, nowMs) {
  const at = new Date(atMs);
  const hhmm = `${pad2(at.getHours())}:${pad2(at.getMinutes())}`;
  return atMs - nowMs >= DAY_MIN * MINUTE_MS ? `${WEEKDAYS[at.getDay()]} ${hhmm}` : hhmm;
}

/** The state line for a pause; null when there is none. */
export function pauseText(decision, settings, nowMs) {
  switch (decision.reason) {
    case 'user':
      return `Paused by you until ${clockText(decision.resumeAt, nowMs)}`;
    case 'temp':
      return `Paused — GPU at ${Math.round(decision.tempC)} °C (limit ${settings.tempLimit} °C)`;
    case 'hours':
      return decision.resumeAt === null
        ? 'Paused — outside your mining hours (no hours set)'
        : `Paused — outside your mining hours (resumes ${clockText(decision.resumeAt, nowMs)})`;
    case 'ai':
      return 'Paused — the GPU is answering AI tasks';
    case 'fullscreen':
      return 'Paused — a full-screen app is running';
    case 'away': {
      const n = settings.awayMin;
      return `Paused — you are using the computer (resumes after ${n} idle minute${n === 1 ? '' : 's'})`;
    }
    default:
      return null;
  }
}

/** The settings after "Pause for 1 hour" at `nowMs`. */
export function pauseForHour(settings, nowMs) {
  return { ...settings, pauseUntil: nowMs + MAN_PAUSE_MS };
}

/** The settings after "Resume now": the user's own pause ends; the standing rules still apply. */
export function resumeNow(settings) {
  return { ...settings, pauseUntil: null };
}

/** "67 °C · 143 W", "67 °C", "143 W" or "no reading". */
export function sensorsText(tempC, powerW) {
  const parts = [];
  if (typeof tempC === 'number' && Number.isFinite(tempC)) parts.push(`${Math.round(tempC)} °C`);
  if (typeof powerW === 'number' && Number.isFinite(powerW)) parts.push(`${Math.round(powerW)} W`);
  return parts.length ? parts.join(' · ') : 'no reading';
}

/** A window in the editor's words: "Every day 22:00–07:00", "Sat, Sun all day", "Mon, Wed 08:00–12:00". */
export function windowText(w) {
  const days = w.days.length === 7 ? 'Every day' : w.days.map((d) => WEEKDAYS[d]).join(', ');
  return w.from === w.to ? `${days} all day` : `${days} ${w.from}–${w.to}`;
}

export const PAUSED_DETAIL = 'Mining stays on; it resumes by itself.';

/**
 * A screen's mining state (`{ label, dot, detail, on }`) with a pause laid over it: a paused GPU
 * program shows its pause in amber, even while the ASIC bridge goes on mining. `pauseTextNow` is
 * the autopilot's text for its pause, null when nothing is paused.
 */
export function withPause(state, pauseTextNow) {
  if (!pauseTextNow) return { ...state, paused: false };
  return { label: pauseTextNow, dot: 'a', detail: PAUSED_DETAIL, on: state.on, paused: true };
}
