// Mining that steps aside: which reason wins, mining hours across midnight
// and the week's end, resume times, the AI hand-over, the temperature guard,
// the stored record and the words of each state. Times are built in local
// time, so the cases hold in every time zone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AUTOPILOT_DEFAULTS, AI_HOLD_MS, MINUTE_MS, clockText, decide, inHours, isAway, idleKnown, nextWindowStart,
  pauseForHour, pauseText, readSettings, resumeNow, sensorsText, tempHolds, windowText, withPause, PAUSED_DETAIL,
} from '../../../ui/core/autopilot.js';

// Friday 1 January 2027 and the days after it.
const at = (day, h, m = 0) => new Date(2027, 0, day, h, m);
const FRI = 1;
const SAT = 2;
const SUN = 3;
const MON = 4;

const EVERY_NIGHT = { days: [0, 1, 2, 3, 4, 5, 6], from: '22:00', to: '07:00' };
const WEEKEND = { days: [0, 6], from: '00:00', to: '00:00' };

const allOff = () => ({ ...readSettings(null), ai: false });
const quiet = { idle: { source: 'x11', idle_ms: 10 * MINUTE_MS, locked: false }, fullscreen: false, tempC: 60, ai: {} };

test('the stored record: defaults, bounds, and members that are not what they claim', () => {
  assert.deepEqual(readSettings(null), { ...AUTOPILOT_DEFAULTS, windows: [EVERY_NIGHT] });
  for (const bad of ['', 'not json', '[]', '7', 'null']) assert.deepEqual(readSettings(bad), readSettings(null), bad);
  const s = readSettings(JSON.stringify({
    away: true, awayMin: 0, fullscreen: 'yes', hours: true, ai: false, temp: true, tempLimit: 300, pauseUntil: 'soon',
    windows: [WEEKEND, { days: [9], from: '22:00', to: '07:00' }, { days: [1], from: '24:00', to: '07:00' },
      { days: [3, 1, 1], from: '08:00', to: '12:30' }],
  }));
  assert.deepEqual(s, {
    away: true, awayMin: 5, fullscreen: false, hours: true, ai: false, temp: true, tempLimit: 85, pauseUntil: null,
    windows: [WEEKEND, { days: [1, 3], from: '08:00', to: '12:30' }],
  });
  assert.equal(readSettings('{"awayMin":"12","tempLimit":70.5}').awayMin, 12);
  assert.equal(readSettings('{"tempLimit":70.5}').tempLimit, 85, 'a limit is whole degrees');
  assert.deepEqual(readSettings('{"windows":[]}').windows, [], 'no windows is the user\'s choice, not a fault');
});

test('mining hours: weekly windows in local time, across midnight and the week\'s end', () => {
  const cases = [
    [[EVERY_NIGHT], at(FRI, 21, 59), false],
    [[EVERY_NIGHT], at(FRI, 22, 0), true],
    [[EVERY_NIGHT], at(SAT, 6, 59), true, 'after midnight, in the window that began the day before'],
    [[EVERY_NIGHT], at(SAT, 7, 0), false, 'the end minute is outside'],
    [[{ ...EVERY_NIGHT, days: [6] }], at(SUN, 3, 0), true, 'Saturday night runs into Sunday: the week wraps'],
    [[{ ...EVERY_NIGHT, days: [6] }], at(SAT, 3, 0), false, 'the window before Saturday night is Friday\'s'],
    [[{ days: [0], from: '23:00', to: '01:00' }], at(MON, 0, 30), true, 'Sunday night ends on Monday'],
    [[{ days: [0], from: '23:00', to: '01:00' }], at(SUN, 0, 30), false],
    [[WEEKEND], at(SAT, 0, 0), true],
    [[WEEKEND], at(SUN, 23, 59), true],
    [[WEEKEND], at(MON, 0, 0), false],
    [[WEEKEND], at(FRI, 23, 59), false],
    [[EVERY_NIGHT, WEEKEND], at(SAT, 12, 0), true, 'any window counts'],
    [[], at(SAT, 12, 0), false],
  ];
  for (const [windows, now, want, why] of cases) {
    assert.equal(inHours(windows, now), want, `${now.toString()} ${why ?? ''}`);
  }
});

test('the next window\'s start, also in the next week and after a change of summer time', () => {
  assert.deepEqual(nextWindowStart([EVERY_NIGHT], at(FRI, 15, 30)), at(FRI, 22, 0));
  assert.deepEqual(nextWindowStart([EVERY_NIGHT], at(FRI, 22, 0)), at(SAT, 22, 0), 'the next one, not the one now');
  assert.deepEqual(nextWindowStart([WEEKEND], at(MON, 0, 0)), at(SAT + 7, 0, 0));
  assert.deepEqual(nextWindowStart([{ days: [5], from: '09:00', to: '10:00' }], at(FRI, 9, 30)), at(FRI + 7, 9, 0));
  assert.deepEqual(nextWindowStart([WEEKEND, { days: [1], from: '18:00', to: '20:00' }], at(MON, 12, 0)), at(MON, 18, 0));
  assert.equal(nextWindowStart([], at(MON, 12, 0)), null);
  // Wherever the clocks change, the start is the wall-clock time, not a count of minutes.
  const spring = nextWindowStart([EVERY_NIGHT], new Date(2027, 2, 27, 23, 0));
  assert.equal(`${spring.getDate()} ${spring.getHours()}:${spring.getMinutes()}`, '28 22:0');
  const autumn = nextWindowStart([EVERY_NIGHT], new Date(2027, 9, 30, 23, 0));
  assert.equal(`${autumn.getDate()} ${autumn.getHours()}:${autumn.getMinutes()}`, '31 22:0');
});

test('the temperature guard trips above the limit and lets go 10 °C below it', () => {
  const steps = [
    [85, false], [85.5, true], [80, true], [75.1, true], [75, false], [80, false], [90, true], [null, false],
  ];
  let holding = false;
  for (const [t, want] of steps) {
    holding = tempHolds(holding, t, 85);
    assert.equal(holding, want, `at ${t}`);
  }
});

test('away: a locked screen counts, the minutes count, no source knows nothing', () => {
  assert.equal(isAway({ source: 'x11', idle_ms: 5 * MINUTE_MS, locked: false }, 5), true);
  assert.equal(isAway({ source: 'x11', idle_ms: 5 * MINUTE_MS - 1, locked: false }, 5), false);
  assert.equal(isAway({ source: 'none', idle_ms: null, locked: true }, 5), true);
  assert.equal(idleKnown({ source: 'none', idle_ms: null, locked: false }), false);
  assert.equal(idleKnown(null), false);
  assert.equal(idleKnown({ source: 'mutter', idle_ms: 0, locked: false }), true);
});

test('the strongest reason wins: the user, then temperature, hours, AI, full screen, away', () => {
  const now = at(FRI, 15, 0).getTime();
  const everything = {
    ...allOff(), away: true, fullscreen: true, hours: true, windows: [EVERY_NIGHT], ai: true, temp: true,
    pauseUntil: now + 10 * MINUTE_MS,
  };
  const busy = {
    idle: { source: 'x11', idle_ms: 1000, locked: false }, fullscreen: true, tempC: 90, ai: { busy: true, lastAnswerAt: null },
  };
  const order = [
    ['user', {}], ['temp', { pauseUntil: null }], ['hours', { temp: false }], ['ai', { hours: false }],
    ['fullscreen', { ai: false }], ['away', { fullscreen: false }], [null, { away: false }],
  ];
  let s = everything;
  for (const [want, change] of order) {
    s = { ...s, ...change };
    assert.equal(decide(s, busy, now).reason, want, JSON.stringify(change));
  }
  assert.equal(decide(everything, busy, now).resumeAt, now + 10 * MINUTE_MS);
});

test('every switch off: nothing pauses, whatever the readings say', () => {
  const wild = { idle: { source: 'x11', idle_ms: 0, locked: false }, fullscreen: true, tempC: 120, ai: { busy: true } };
  assert.equal(decide(allOff(), wild, at(FRI, 15).getTime()).reason, null);
  assert.equal(decide({ ...allOff(), away: true }, { ...wild, idle: { source: 'none', idle_ms: null, locked: false } },
    at(FRI, 15).getTime()).reason, null, 'where no idle source answers, away-only mining cannot pause');
});

test('the AI hand-over holds the GPU while answering and 30 s after the last answer', () => {
  const s = readSettings(null);
  const t0 = at(FRI, 15).getTime();
  const ai = (busy, lastAnswerAt) => ({ ...quiet, ai: { busy, lastAnswerAt } });
  assert.equal(decide(s, ai(true, null), t0).reason, 'ai');
  assert.deepEqual(decide(s, ai(false, t0), t0 + AI_HOLD_MS - 1), { reason: 'ai', resumeAt: t0 + AI_HOLD_MS, tempHeld: false, tempC: 60 });
  assert.equal(decide(s, ai(false, t0), t0 + AI_HOLD_MS).reason, null);
  assert.equal(decide({ ...s, ai: false }, ai(true, t0), t0).reason, null);
});

test('the guard\'s memory passes from one decision to the next', () => {
  const s = { ...allOff(), temp: true, tempLimit: 85 };
  const t = at(FRI, 15).getTime();
  const first = decide(s, { ...quiet, tempC: 87 }, t);
  assert.equal(first.reason, 'temp');
  assert.equal(decide(s, { ...quiet, tempC: 80 }, t, first).reason, 'temp', 'still too warm to resume');
  assert.equal(decide(s, { ...quiet, tempC: 80 }, t, {}).reason, null, 'without memory 80 °C is fine');
  assert.equal(decide({ ...s, temp: false }, { ...quiet, tempC: 80 }, t, first).tempHeld, false);
});

test('the state texts, word for word', () => {
  const s = { ...readSettings(null), tempLimit: 85 };
  const now = at(FRI, 14, 40).getTime();
  const cases = [
    [{ reason: 'away' }, s, 'Paused — you are using the computer (resumes after 5 idle minutes)'],
    [{ reason: 'away' }, { ...s, awayMin: 1 }, 'Paused — you are using the computer (resumes after 1 idle minute)'],
    [{ reason: 'hours', resumeAt: at(FRI, 22).getTime() }, s, 'Paused — outside your mining hours (resumes 22:00)'],
    [{ reason: 'hours', resumeAt: at(SAT + 7, 0).getTime() }, s, 'Paused — outside your mining hours (resumes Sat 00:00)'],
    [{ reason: 'hours', resumeAt: null }, s, 'Paused — outside your mining hours (no hours set)'],
    [{ reason: 'temp', tempC: 86.6 }, s, 'Paused — GPU at 87 °C (limit 85 °C)'],
    [{ reason: 'ai' }, s, 'Paused — the GPU is answering AI tasks'],
    [{ reason: 'fullscreen' }, s, 'Paused — a full-screen app is running'],
    [{ reason: 'user', resumeAt: at(FRI, 15, 40).getTime() }, s, 'Paused by you until 15:40'],
    [{ reason: null }, s, null],
  ];
  for (const [d, settings, want] of cases) assert.equal(pauseText(d, settings, now), want);
  assert.equal(clockText(at(SAT, 14, 39).getTime(), now), '14:39', 'tomorrow before this time needs no weekday');
});

test('pause for an hour and resume now', () => {
  const now = at(FRI, 14, 40).getTime();
  const paused = pauseForHour(readSettings(null), now);
  const d = decide(paused, quiet, now);
  assert.equal(pauseText(d, paused, now), 'Paused by you until 15:40');
  assert.equal(decide(paused, quiet, now + 60 * MINUTE_MS).reason, null, 'over at its end');
  assert.equal(decide(resumeNow(paused), quiet, now).reason, null);
  assert.equal(readSettings(JSON.stringify(paused)).pauseUntil, now + 60 * MINUTE_MS, 'kept across a restart');
});

test('figures and windows in words', () => {
  assert.equal(sensorsText(67.4, 143.25), '67 °C · 143 W');
  assert.equal(sensorsText(67.4, null), '67 °C');
  assert.equal(sensorsText(null, null), 'no reading');
  assert.equal(windowText(EVERY_NIGHT), 'Every day 22:00–07:00');
  assert.equal(windowText(WEEKEND), 'Sun, Sat all day');
  assert.equal(windowText({ days: [1, 3], from: '08:00', to: '12:30' }), 'Mon, Wed 08:00–12:30');
});

test('a pause lies over a screen\'s mining state in amber; without one the state is as it was', () => {
  const off = { label: 'Off', dot: 'r', detail: 'Solo or pool. ovHash.', on: false };
  assert.deepEqual(withPause(off, null), { ...off, paused: false });
  assert.deepEqual(withPause(off, 'Paused — the GPU is answering AI tasks'),
    { label: 'Paused — the GPU is answering AI tasks', dot: 'a', detail: PAUSED_DETAIL, on: false, paused: true });
  const bridge = { label: 'Active', dot: 'g', detail: '2.50 GH/s', on: true };
  assert.equal(withPause(bridge, 'Paused by you until 15:40').on, true, 'the bridge still mines');
});
