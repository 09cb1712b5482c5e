// Keeping a program running: the waits between restarts, the hourly limit, failed starts, the
// user's Stop and a pause, the events kept and the state line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  GAVE_UP, KEEP_EVENTS, LINE_MAX, due, endHow, initial, logLines, step, stateLine,
} from '../../../ui/core/restarts.js';

const S = 1000;
const MIN = 60 * S;

// Runs a program that ends `ranFor` after each start and is restarted as soon as it is due;
// gives the waits it saw and the final state.
function crashLoop(ranFor, ends, start = 0) {
  let st = step(initial(), { type: 'started' }, start);
  let now = start;
  const waits = [];
  for (let i = 0; i < ends; i++) {
    now += ranFor;
    st = step(st, { type: 'ended', how: 'exit status 1', lines: [] }, now);
    if (st.phase !== 'waiting') break;
    waits.push(st.dueAt - now);
    assert.equal(due(st, st.dueAt - 1), false);
    assert.equal(due(st, st.dueAt), true);
    now = st.dueAt;
    st = step(st, { type: 'restarted' }, now);
  }
  return { st, waits, now };
}

test('a program that keeps failing at its start waits 10 s, 30 s, 2 min, 5 min, then gives up', () => {
  const { st, waits } = crashLoop(2 * S, 10);
  assert.deepEqual(waits, [10 * S, 30 * S, 2 * MIN, 5 * MIN, 5 * MIN]);
  assert.equal(st.phase, 'gave-up');
  assert.equal(due(st, 10 * 60 * MIN), false);
  assert.deepEqual(stateLine(st, 0), { text: GAVE_UP, tone: 'r' });
  assert.equal(st.events.at(-1).text, 'Stopped after 5 restarts in an hour');
  assert.equal(st.events.filter((e) => e.kind === 'failed-start').length, 6);
});

test('a program that runs a while before each end restarts at the short wait, and the hour limit still holds', () => {
  const { st, waits } = crashLoop(4 * MIN, 10);
  assert.deepEqual(waits, [10 * S, 10 * S, 10 * S, 10 * S, 10 * S]);
  assert.equal(st.phase, 'gave-up');
  assert.equal(st.events.filter((e) => e.kind === 'ended').length, 6);
});

test('restarts older than an hour no longer count', () => {
  // Ends every 20 minutes: never more than three restarts within any hour.
  const { st, waits } = crashLoop(20 * MIN, 12);
  assert.equal(waits.length, 12);
  assert.equal(st.phase, 'running');
});

test('an end within 10 s of its start is a failed start and keeps the wait growing; a longer run resets it', () => {
  let st = step(initial(), { type: 'started' }, 0);
  st = step(st, { type: 'ended', how: 'exit status 2' }, 9_999);
  assert.equal(st.lastEnd.failed, true);
  assert.equal(st.dueAt - 9_999, 10 * S);
  assert.deepEqual(stateLine(st, 9_999), { text: 'Restarting in 10 s (failed to start with exit status 2)', tone: 'a' });
  st = step(st, { type: 'restarted' }, st.dueAt);
  st = step(st, { type: 'ended', how: 'exit status 2' }, st.startedAt + 10 * S);
  assert.equal(st.lastEnd.failed, false, 'exactly 10 s is a run, not a failed start');
  assert.equal(st.dueAt - st.lastEnd.at, 10 * S);
  assert.deepEqual(stateLine(st, st.lastEnd.at + 1), { text: 'Restarting in 10 s (ended with exit status 2)', tone: 'a' });
});

test('a restart whose start is refused counts as a restart and a failed start', () => {
  let st = step(step(initial(), { type: 'started' }, 0), { type: 'ended', how: 'signal 9 (SIGKILL)' }, MIN);
  st = step(st, { type: 'start-failed', how: 'could not start ovrelminer: No such file or directory' }, st.dueAt);
  assert.equal(st.phase, 'waiting');
  assert.equal(st.restarts.length, 1);
  assert.equal(st.dueAt - st.lastEnd.at, 30 * S);
  assert.match(stateLine(st, st.lastEnd.at).text, /^Restarting in 30 s \(failed to start with could not start ovrelminer/);
});

test('the user\'s Stop is final: a waiting restart is dropped and a later end is not one', () => {
  let st = step(step(initial(), { type: 'started' }, 0), { type: 'ended', how: 'exit status 1' }, MIN);
  st = step(st, { type: 'stopped' }, MIN + S);
  assert.equal(st.phase, 'off');
  assert.equal(due(st, 2 * MIN), false);
  assert.deepEqual(stateLine(st, 2 * MIN), { text: '', tone: '' });

  st = step(step(initial(), { type: 'started' }, 0), { type: 'stopped' }, MIN);
  const after = step(st, { type: 'ended', how: 'signal 9 (SIGKILL)' }, MIN + S);
  assert.equal(after, st, 'the end a Stop causes changes nothing');
});

test('a pause is never an end: nothing is restarted or counted, and a start after it runs as before', () => {
  let st = step(initial(), { type: 'started' }, 0);
  st = step(st, { type: 'paused' }, MIN);
  st = step(st, { type: 'ended', how: 'signal 9 (SIGKILL)' }, MIN + S);
  assert.equal(st.phase, 'paused');
  assert.deepEqual(st.events, []);
  assert.deepEqual(st.restarts, []);
  assert.deepEqual(stateLine(st, 2 * MIN), { text: '', tone: '' });
  st = step(st, { type: 'started' }, 10 * MIN);
  assert.equal(st.phase, 'running');
});

test('with the switch off an end is told but nothing restarts; turning it off drops a waiting restart', () => {
  let st = step(initial(false), { type: 'started' }, 0);
  st = step(st, { type: 'ended', how: 'exit status 3', lines: ['a', 'b', 'c'] }, MIN);
  assert.equal(st.phase, 'off');
  assert.deepEqual(st.lastEnd.lines, ['a', 'b', 'c']);
  assert.deepEqual(stateLine(st, MIN), { text: 'Ended with exit status 3', tone: 'r' });

  st = step(step(initial(), { type: 'started' }, 0), { type: 'ended', how: 'exit status 3' }, MIN);
  st = step(st, { type: 'switch', on: false }, MIN + S);
  assert.equal(due(st, 10 * MIN), false);
  assert.equal(step(st, { type: 'switch', on: true }, MIN + 2 * S).phase, 'off', 'an end before is not restarted later');
});

test('the user starting it again after giving up begins a fresh count', () => {
  const { st, now } = crashLoop(2 * S, 10);
  const fresh = step(st, { type: 'started' }, now + MIN);
  assert.equal(fresh.phase, 'running');
  const again = step(fresh, { type: 'ended', how: 'exit status 1' }, now + 2 * MIN);
  assert.equal(again.phase, 'waiting');
  assert.equal(again.dueAt - (now + 2 * MIN), 10 * S);
});

test('the last 20 events are kept with their times, oldest first', () => {
  let st = step(initial(), { type: 'started' }, 0);
  let now = 0;
  for (let i = 0; i < 15; i++) {
    now += 30 * MIN; // far apart: never the hourly limit
    st = step(st, { type: 'ended', how: `exit status ${i}` }, now);
    now = st.dueAt;
    st = step(st, { type: 'restarted' }, now);
  }
  assert.equal(st.events.length, KEEP_EVENTS);
  assert.ok(st.events.every((e, i) => i === 0 || e.at >= st.events[i - 1].at));
  assert.deepEqual(st.events.at(-1), { at: now, kind: 'restart', text: 'Restarted (2 in the last hour)' });
  assert.equal(st.events.at(-2).text, 'Ended with exit status 14');
});

test('waits read in seconds below a minute and in minutes above', () => {
  let st = step(initial(), { type: 'started' }, 0);
  st = { ...step(st, { type: 'ended', how: 'exit status 1' }, MIN), streak: 0 };
  const table = [[MIN, 'Restarting in 10 s'], [MIN + 9_001, 'Restarting in 1 s'], [st.dueAt, 'Restarting in 0 s']];
  for (const [now, want] of table) assert.equal(stateLine(st, now).text, `${want} (ended with exit status 1)`);
  const long = { ...st, dueAt: MIN + 5 * MIN };
  assert.equal(stateLine(long, MIN).text, 'Restarting in 5 min (ended with exit status 1)');
  assert.equal(stateLine({ ...st, dueAt: MIN + 90 * S }, MIN).text, 'Restarting in 2 min (ended with exit status 1)');
});

test('how a program ended, from the native end report', () => {
  const table = [
    [{ exitStatus: 1, signal: null }, 'exit status 1'],
    [{ exitStatus: 0, signal: null }, 'exit status 0'],
    [{ exitStatus: null, signal: 9 }, 'signal 9 (SIGKILL)'],
    [{ exitStatus: null, signal: 15 }, 'signal 15 (SIGTERM)'],
    [{ exitStatus: null, signal: 64 }, 'signal 64'],
    [{ exitStatus: null, signal: null }, 'an unknown status'],
    [{ exitStatus: -1, signal: '9' }, 'an unknown status'],
    [null, 'an unknown status'],
  ];
  for (const [report, want] of table) assert.equal(endHow(report), want, JSON.stringify(report));
});

test('the last log lines as shown: text only, bounded, at most three', () => {
  assert.deepEqual(logLines(['a', 'b\u202Eevil', '\u0007bell\r', '', 'd']), ['bevil', 'bell', 'd']);
  assert.deepEqual(logLines(['x'.repeat(500)])[0].length, LINE_MAX);
  assert.deepEqual(logLines([1, null, 'ok']), ['ok']);
  assert.deepEqual(logLines('not a list'), []);
});

test('a program whose settings are not known (taken back from an earlier run) ends without a restart', () => {
  const st = step(step(initial(), { type: 'started' }, 0), { type: 'ended', how: 'an unknown status', restartable: false }, MIN);
  assert.equal(st.phase, 'off');
  assert.equal(due(st, 10 * MIN), false);
  assert.deepEqual(stateLine(st, MIN), { text: 'Ended with an unknown status', tone: 'r' });
});
