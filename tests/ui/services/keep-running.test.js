// "Keep it running" inside the desktop application: a fake bridge answers how a program ended,
// a fake start records the restarts, and mocked timers stand in for the minutes between them.
import '../helpers/local-settings.js';
import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

const calls = [];
const ends = {};
globalThis.ovrel = Object.freeze({
  invoke(name, args) {
    calls.push({ name, args });
    if (name === 'notify') return Promise.resolve('sent');
    if (name === 'program_end') return Promise.resolve(ends[args.role] ?? { ended: false, lines: [] });
    return Promise.reject(`Command ${name} not found`);
  },
  settings: Object.freeze({}),
});
const stored = new Map();
globalThis.localStorage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, String(v)) };

mock.timers.enable({ apis: ['setInterval', 'Date'], now: 1_000_000 });
// The service's timers that are still set: a page with nothing to count down is not woken.
const timers = new Set();
const { setInterval: setIt, clearInterval: clearIt } = globalThis;
globalThis.setInterval = (fn, ms) => {
  const id = setIt(fn, ms);
  timers.add(id);
  return id;
};
globalThis.clearInterval = (id) => {
  timers.delete(id);
  clearIt(id);
};

const k = await import('../../../ui/services/keep-running.js');
const { stopAsked, startAsked } = await import('../../../ui/services/desktop-notifications.js');

const started = [];
let refuse = null;
k.startKeepRunning(async (role) => {
  started.push(role);
  if (refuse) throw new Error(refuse);
  return 'started';
});
const views = [];
k.onKeepRunning((v) => views.push(v));

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
};
// Moves the clock on in one-second ticks, as the service's timer sees it.
async function wait(ms) {
  for (let t = 0; t < ms; t += 1000) {
    mock.timers.tick(1000);
    await settle();
  }
}
const notes = () => calls.filter((c) => c.name === 'notify').map((c) => c.args.title);
const view = (role) => k.keepRunningView().roles[role];

test('a solo miner killed from outside is started again after 10 s, with its end and last lines kept', async () => {
  ends.miner = { ended: true, exitStatus: null, signal: 9, lines: ['one', 'two', 'three', 'Mining: 1.00 Mhash/s'] };
  k.programsRunning({ miner: true });
  await wait(60_000);
  assert.equal(timers.size, 0, 'nothing waits: no timer');
  k.programsRunning({ miner: false });
  await settle();
  assert.equal(timers.size, 1, 'a restart waits: the countdown ticks');
  assert.deepEqual(calls.filter((c) => c.name === 'program_end').map((c) => c.args), [{ role: 'miner' }]);
  assert.equal(view('miner').line, 'Restarting in 10 s (ended with signal 9 (SIGKILL))');
  assert.equal(view('miner').tone, 'a');
  assert.deepEqual(view('miner').lastEnd.lines, ['two', 'three', 'Mining: 1.00 Mhash/s']);
  assert.deepEqual(k.keepRunningView().restarting, { role: 'miner', title: 'Solo miner', line: view('miner').line });
  await wait(5000);
  assert.equal(view('miner').line, 'Restarting in 5 s (ended with signal 9 (SIGKILL))');
  assert.ok(views.at(-1).roles.miner.line.startsWith('Restarting in 5 s'), 'the countdown is announced');
  assert.deepEqual(started, []);
  await wait(5000);
  assert.deepEqual(started, ['miner']);
  assert.equal(view('miner').phase, 'running');
  assert.equal(view('miner').restarts, 1);
  assert.equal(k.keepRunningView().restarting, null);
  assert.equal(timers.size, 0, 'restarted: the tick is gone');
  assert.deepEqual(notes(), ['Solo miner restarted']);
  assert.deepEqual(view('miner').events.map((e) => e.kind), ['ended', 'restart']);

  // A start of our own is no start by the user: the count of restarts stays.
  startAsked('miner');
  k.programsRunning({ miner: true });
  assert.equal(view('miner').restarts, 1);
});

test('the user\'s Stop is final', async () => {
  started.length = 0;
  stopAsked('miner');
  k.programsRunning({ miner: false });
  await wait(15 * 60_000);
  assert.deepEqual(started, []);
  assert.equal(view('miner').phase, 'off');
  assert.equal(view('miner').line, '');
});

test('a program that keeps failing gives up after 5 restarts in an hour and says so', async () => {
  started.length = 0;
  calls.length = 0;
  ends.stratum = { ended: true, exitStatus: 1, signal: null, lines: ['bind: address already in use'] };
  k.programsRunning({ stratum: true });
  for (let i = 0; i < 6; i++) {
    await wait(2000);
    k.programsRunning({ stratum: false });
    await settle();
    if (view('stratum').phase !== 'waiting') break;
    await wait(5 * 60_000);
  }
  assert.equal(started.length, 5);
  assert.equal(view('stratum').phase, 'gave-up');
  assert.equal(view('stratum').line, 'Stopped after 5 restarts in an hour');
  assert.equal(view('stratum').tone, 'r');
  assert.deepEqual(notes().filter((t) => t.startsWith('ASIC bridge')).slice(-2), ['ASIC bridge restarted', 'ASIC bridge stopped']);
  await wait(10 * 60_000);
  assert.equal(started.length, 5, 'given up means nothing more is started');
});

test('a restart the native side refuses counts as a failed start and waits longer', async () => {
  started.length = 0;
  ends.node = { ended: true, exitStatus: 2, signal: null, lines: [] };
  k.programsRunning({ node: true });
  await wait(60_000);
  k.programsRunning({ node: false });
  await settle();
  refuse = 'could not start ovreld: No such file or directory';
  await wait(10_000);
  assert.deepEqual(started, ['node']);
  assert.equal(view('node').line, 'Restarting in 30 s (failed to start with could not start ovreld: No such file or directory)');
  refuse = null;
  await wait(30_000);
  assert.equal(view('node').phase, 'running');
});

test('with "Keep it running" off for a program its end is shown and nothing restarts', async () => {
  started.length = 0;
  k.setKeepRunning('pool', false);
  ends.pool = { ended: true, exitStatus: 1, signal: null, lines: ['bad arguments'] };
  k.programsRunning({ pool: true });
  await wait(60_000);
  k.programsRunning({ pool: false });
  await settle();
  await wait(60_000);
  assert.deepEqual(started, []);
  assert.equal(view('pool').line, 'Ended with exit status 1');
  assert.deepEqual(JSON.parse(stored.get('ovrel_keep_running')).keep, { node: true, miner: true, stratum: true, pool: false });
});

test('a program the user started that ends before any reading saw it run is still an end', async () => {
  started.length = 0;
  k.setKeepRunning('pool', true);
  ends.pool = { ended: true, exitStatus: 3, signal: null, lines: ['error: pool refused the login'] };
  startAsked('pool');
  k.programsRunning({ pool: false }); // too soon after the ask to judge
  await settle();
  assert.equal(view('pool').phase, 'off');
  await wait(1000);
  k.programsRunning({ pool: false });
  await settle();
  assert.equal(view('pool').line, 'Restarting in 10 s (failed to start with exit status 3)');
  // A start that the native side refused leaves no end: nothing to restart.
  ends.stratum = { ended: false, exitStatus: null, signal: null, lines: [] };
  k.programsRunning({ stratum: false });
  startAsked('stratum');
  await wait(1000);
  k.programsRunning({ stratum: false });
  await settle();
  assert.equal(view('stratum').phase, 'gave-up', 'unchanged from before');
});
