// Keeping a program running: when one that ended by itself is started again, when the app gives
// up on it, and what its state reads as. Pure: every function takes the state, the event and
// the time (ms), and hands back a new state; the timers and the starts belong to the caller.
//
// A program's state, per role:
//   { on, phase, startedAt, streak, restarts, dueAt, lastEnd, events, stopped }
// phase: 'off' (not running, nothing planned), 'running', 'waiting' (a restart is due at
// `dueAt`), 'gave-up', 'paused' (held by a pause, which is never an end).

/** The waits before each restart in a row; the last one repeats. */
export const BACKOFF_MS = Object.freeze([10_000, 30_000, 120_000, 300_000]);
/** A program that ends this soon after its start failed to start. */
export const FAILED_START_MS = 10_000;
export const LIMIT_WINDOW_MS = 60 * 60 * 1000;
export const MAX_RESTARTS = 5;
export const KEEP_EVENTS = 20;
export const GAVE_UP = 'Stopped after 5 restarts in an hour';

const SIGNALS = { 1: 'SIGHUP', 2: 'SIGINT', 3: 'SIGQUIT', 6: 'SIGABRT', 9: 'SIGKILL', 11: 'SIGSEGV', 15: 'SIGTERM' };

/** A fresh state; `on` is the "Keep it running" switch. */
export function initial(on = true) {
  return {
    on: on === true, phase: 'off', startedAt: null, streak: 0, restarts: [], dueAt: null, lastEnd: null, events: [], stopped: false,
  };
}

function nonNegativeInt(v) {
  return Number.isInteger(v) && v >= 0 ? v : null;
}

/**
 * How a program ended, from a `program_end` answer: "exit status 1", "signal 9 (SIGKILL)", or
 * "an unknown status" when the end was seen but not how.
 */
export function endHow(report) {
  const code = nonNegativeInt(report?.exitStatus);
  if (code !== null) return `exit status ${code}`;
  const sig = nonNegativeInt(report?.signal);
  if (sig !== null) return SIGNALS[sig] ? `signal ${sig} (${SIGNALS[sig]})` : `signal ${sig}`;
  return 'an unknown status';
}

function withEvent(state, at, kind, text) {
  return { ...state, events: [...state.events, { at, kind, text }].slice(-KEEP_EVENTS) };
}

/** Restarts made within the hour before `now`. */
export function recentRestarts(state, now) {
  return state.restarts.filter((t) => now - t < LIMIT_WINDOW_MS);
}

/** The wait before the next restart after `streak` restarts in a row. */
export function backoff(streak) {
  return BACKOFF_MS[Math.min(Math.max(streak, 0), BACKOFF_MS.length - 1)];
}

function ended(state, how, lines, now, restartable = true) {
  if (state.phase !== 'running') return state;
  const failed = state.startedAt !== null && now - state.startedAt < FAILED_START_MS;
  // A program that ran a while and then ended starts again at the first, short wait; one that
  // keeps failing at its start waits longer each time.
  const streak = failed ? state.streak : 0;
  const lastEnd = { at: now, how, lines: Array.isArray(lines) ? lines : [], failed };
  let next = { ...state, streak, lastEnd, startedAt: null, dueAt: null };
  next = withEvent(next, now, failed ? 'failed-start' : 'ended', failed ? `Failed to start (${how})` : `Ended with ${how}`);
  if (!state.on || !restartable) return { ...next, phase: 'off' };
  const restarts = recentRestarts(state, now);
  if (restarts.length >= MAX_RESTARTS) return withEvent({ ...next, restarts, phase: 'gave-up' }, now, 'gave-up', GAVE_UP);
  return { ...next, restarts, phase: 'waiting', dueAt: now + backoff(streak) };
}

/**
 * The state after an event at `now`:
 *   { type: 'started' }           the user started it (a fresh count of restarts)
 *   { type: 'restarted' }         the restart this state asked for was made
 *   { type: 'ended', how, lines, restartable }
 *                                 it ended by itself; `how` from `endHow`, its last log lines;
 *                                 `restartable` false when its settings are not known
 *   { type: 'start-failed', how } a restart's start was refused: an end at once
 *   { type: 'stopped' }           the user's Stop: final, nothing is restarted
 *   { type: 'paused' }            a pause holds it: never an end, never restarted
 *   { type: 'switch', on }        the "Keep it running" switch
 */
export function step(state, event, now) {
  switch (event?.type) {
    case 'started':
      return { ...state, phase: 'running', startedAt: now, streak: 0, restarts: [], dueAt: null, stopped: false };
    case 'restarted':
      if (state.phase !== 'waiting') return state;
      return withEvent(
        { ...state, phase: 'running', startedAt: now, streak: state.streak + 1, restarts: [...recentRestarts(state, now), now], dueAt: null },
        now, 'restart', `Restarted (${recentRestarts(state, now).length + 1} in the last hour)`,
      );
    case 'start-failed': {
      if (state.phase !== 'waiting') return state;
      const counted = { ...state, phase: 'running', startedAt: now, streak: state.streak + 1, restarts: [...recentRestarts(state, now), now] };
      return ended(counted, event.how ?? 'a refused start', [], now);
    }
    case 'ended':
      return ended(state, event.how ?? 'an unknown status', event.lines, now, event.restartable !== false);
    case 'stopped':
      return { ...state, phase: 'off', startedAt: null, dueAt: null, stopped: true };
    case 'paused':
      return { ...state, phase: 'paused', startedAt: null, dueAt: null };
    case 'switch': {
      const on = event.on === true;
      // Turning it off cancels a restart that was waiting; turning it on restarts nothing that
      // already ended.
      const phase = !on && state.phase === 'waiting' ? 'off' : state.phase;
      return { ...state, on, phase, dueAt: phase === 'waiting' ? state.dueAt : null };
    }
    default:
      return state;
  }
}

/** Whether the restart is due at `now`. */
export function due(state, now) {
  return state.phase === 'waiting' && state.dueAt !== null && now >= state.dueAt;
}

function waitText(ms) {
  const s = Math.max(0, Math.ceil(ms / 1000));
  return s < 60 ? `${s} s` : `${Math.ceil(s / 60)} min`;
}

/**
 * The state line and its tone ('a' amber, 'r' red, '' plain): "Restarting in 30 s (ended with
 * exit status 1)", "Stopped after 5 restarts in an hour", or '' when there is nothing to say.
 */
export function stateLine(state, now) {
  if (state.phase === 'waiting') {
    const why = state.lastEnd?.failed ? 'failed to start with' : 'ended with';
    return { text: `Restarting in ${waitText(state.dueAt - now)} (${why} ${state.lastEnd?.how ?? 'an unknown status'})`, tone: 'a' };
  }
  if (state.phase === 'gave-up') return { text: GAVE_UP, tone: 'r' };
  if (state.phase === 'off' && state.lastEnd && !state.stopped) return { text: `Ended with ${state.lastEnd.how}`, tone: 'r' };
  return { text: '', tone: '' };
}

const UNSEEN = /[\p{Cc}\p{Cf}]/gu;
export const LINE_MAX = 200;

/**
 * A program's last log lines as the card shows them: text only, control and format characters
 * (bidirectional overrides among them) removed, each cut to `LINE_MAX` characters, at most 3.
 */
export function logLines(lines) {
  if (!Array.isArray(lines)) return [];
  return lines
    .filter((l) => typeof l === 'string')
    .map((l) => {
      const t = l.replace(UNSEEN, '').trim();
      return t.length > LINE_MAX ? `${t.slice(0, LINE_MAX - 1)}…` : t;
    })
    .filter((l) => l !== '')
    .slice(-3);
}

/**
 * The mining state while a program waits to be started again: `{ label, dot, detail }` for
 * "Restarting…" in amber, or null when none waits. `view` is the keep-running service's view,
 * whose `restarting` names the first program that waits.
 */
export function restartingState(view) {
  const w = view?.restarting;
  if (!w) return null;
  return { label: 'Restarting…', dot: 'a', detail: `${w.title}: ${w.line}` };
}
