// The Autopilot card and the "Restarting…" state, from the keep-running service's view.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cardState, clock, eventLines, programBlocks } from '../../../ui/screens/mining/autopilot-view.js';
import { restartingState } from '../../../ui/core/restarts.js';

const at = new Date(2026, 0, 5, 14, 2, 7).getTime();
const quiet = { phase: 'off', line: '', tone: '', on: true, restarts: 0, lastEnd: null, events: [] };
const waiting = {
  phase: 'waiting', line: 'Restarting in 30 s (ended with exit status 1)', tone: 'a', on: true, restarts: 1,
  lastEnd: { at, how: 'exit status 1', lines: ['a', 'b', 'c'] },
  events: [{ at, kind: 'ended', text: 'Ended with exit status 1' }, { at: at - 60_000, kind: 'restart', text: 'Restarted (1 in the last hour)' }],
};
const gaveUp = { ...quiet, phase: 'gave-up', line: 'Stopped after 5 restarts in an hour', tone: 'r', restarts: 5,
  lastEnd: { at: at - 1000, how: 'signal 9 (SIGKILL)', lines: [] }, events: [{ at: at - 1000, kind: 'gave-up', text: 'Stopped after 5 restarts in an hour' }] };
const view = (roles, restarting = null) => ({ roles: { node: quiet, miner: quiet, stratum: quiet, pool: quiet, ...roles }, restarting });

test('the card\'s state line: a waiting restart first, then a program given up on', () => {
  assert.deepEqual(cardState(view({})), { text: 'Nothing to report.', tone: '' });
  const off = { ...quiet, on: false };
  assert.deepEqual(cardState(view({ node: off, miner: off, stratum: off, pool: off })).tone, '');
  assert.deepEqual(cardState(view({ pool: gaveUp })), { text: 'Pool engine · Stopped after 5 restarts in an hour', tone: 'r' });
  assert.deepEqual(cardState(view({ pool: gaveUp, stratum: waiting })),
    { text: 'ASIC bridge · Restarting in 30 s (ended with exit status 1)', tone: 'a' });
  assert.deepEqual(cardState(null), { text: 'Programs that stop by themselves stay stopped.', tone: '' });
});

test('a block per program with an end or restarts: its end, time, restarts and last lines', () => {
  assert.deepEqual(programBlocks(view({})), []);
  assert.deepEqual(programBlocks(view({ miner: waiting, pool: gaveUp })), [
    { role: 'miner', title: 'Solo miner', line: waiting.line, tone: 'a', restarts: 'Restarts in the last hour: 1',
      lastEnd: 'Last end: exit status 1 at 14:02:07', lines: ['a', 'b', 'c'] },
    { role: 'pool', title: 'Pool engine', line: gaveUp.line, tone: 'r', restarts: 'Restarts in the last hour: 5',
      lastEnd: 'Last end: signal 9 (SIGKILL) at 14:02:06', lines: [] },
  ]);
});

test('events of every program, newest first, at most 20', () => {
  assert.deepEqual(eventLines(view({ miner: waiting, pool: gaveUp })), [
    '14:02:07 Solo miner: Ended with exit status 1',
    '14:02:06 Pool engine: Stopped after 5 restarts in an hour',
    '14:01:07 Solo miner: Restarted (1 in the last hour)',
  ]);
  const many = { ...quiet, events: Array.from({ length: 20 }, (_, i) => ({ at: at + i, kind: 'ended', text: `e${i}` })) };
  const lines = eventLines(view({ node: many, miner: waiting }));
  assert.equal(lines.length, 20);
  assert.ok(lines[0].endsWith('Local node: e19'));
  assert.equal(clock(new Date(2026, 0, 5, 7, 4, 9).getTime()), '07:04:09');
  // Events of one moment: the later one first.
  const sameMoment = { ...quiet, events: [{ at, kind: 'failed-start', text: 'Failed to start (exit status 3)' },
    { at, kind: 'gave-up', text: 'Stopped after 5 restarts in an hour' }] };
  assert.deepEqual(eventLines(view({ pool: sameMoment })).map((l) => l.slice(9)),
    ['Pool engine: Stopped after 5 restarts in an hour', 'Pool engine: Failed to start (exit status 3)']);
});

test('"Restarting…" in amber while a program waits to be started again', () => {
  assert.equal(restartingState(view({})), null);
  assert.deepEqual(restartingState(view({ miner: waiting }, { role: 'miner', title: 'Solo miner', line: waiting.line })),
    { label: 'Restarting…', dot: 'a', detail: 'Solo miner: Restarting in 30 s (ended with exit status 1)' });
});
