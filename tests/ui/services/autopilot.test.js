// The autopilot service against fake readings and fake mining programs: a pause stops the GPU
// programs (never the bridge), says so before the stop, and starts them again with the same
// arguments; the guard's hysteresis, the AI hand-over with its unload, a user's stop during a
// pause, a session without an idle source, and the stored record.
import '../helpers/local-settings.js';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';

globalThis.ovrel = Object.freeze({
  invoke: () => Promise.reject(new Error('no bridge in this test')),
  settings: Object.freeze({ API: 'http://127.0.0.1:9', EXPLORER: 'http://127.0.0.1:9', COORD: 'http://127.0.0.1:9' }),
});
const ap = await import('../../../ui/services/autopilot.js');
const pauses = await import('../../../ui/services/program-pauses.js');
const earn = await import('../../../ui/services/earn.js');
const { AUTOPILOT_KEY } = await import('../../../ui/services/storage-keys.js');

const MINER_ARGS = { address: 'ovrel:qqtest' };
const POOL_ARGS = { engine: '/opt/other-miner', args: ['--pool', 'stratum+tcp://127.0.0.1:3333'] };

let world;

function fakeWorld() {
  const w = {
    now: new Date(2027, 0, 1, 15, 0).getTime(),
    running: { miner: true, stratum: true, pool: true },
    idle: { source: 'x11', idle_ms: 0, locked: false },
    fullscreen: { fullscreen: false, source: 'x11' },
    gpu: { gpus: [], temp_c: 60, power_w: 120 },
    calls: [],
    store: new Map(),
    earnOn: false,
  };
  Object.assign(ap.io, {
    invoke: async (name) => ({ session_idle: w.idle, fullscreen_app: w.fullscreen, gpu_sensors: w.gpu })[name],
    miningStatus: () => ({ rec: { sources: Object.fromEntries(Object.entries(w.running).map(([k, v]) => [k, { running: v }])) } }),
    lastStart: (role) => ({ miner: MINER_ARGS, pool: POOL_ARGS })[role],
    stopRole: async (role) => {
      w.calls.push(['stop', role, pauses.pausedReason(role)]);
      w.running[role] = false;
    },
    startRole: async (role, args) => {
      w.calls.push(['start', role, args, pauses.pausedReason(role)]);
      w.running[role] = true;
    },
    unloadModel: async () => { w.calls.push(['unload']); return true; },
    earnOn: () => w.earnOn,
    now: () => w.now,
    storage: () => ({ getItem: (k) => w.store.get(k) ?? null, setItem: (k, v) => w.store.set(k, v) }),
    setInterval: () => 1,
    clearInterval: () => {},
  });
  return w;
}

beforeEach(async () => {
  world = fakeWorld();
  // Whatever an earlier case left paused comes back first, with every rule off.
  ap.changeAutopilot({ away: false, fullscreen: false, hours: false, ai: true, temp: false, tempLimit: 85, pauseUntil: null });
  await ap.startAutopilot();
  world.calls.length = 0;
});

const step = () => ap.autopilotStep();

test('with every switch off nothing is stopped, whatever the readings', async () => {
  world.gpu.temp_c = 120;
  world.fullscreen.fullscreen = true;
  await step();
  assert.deepEqual(world.calls, []);
  assert.equal(ap.autopilotState().text, null);
});

test('the temperature guard pauses the GPU programs only, says so first, and resumes them as they were', async () => {
  ap.changeAutopilot({ temp: true });
  world.gpu.temp_c = 90;
  await step();
  assert.deepEqual(world.calls, [['stop', 'miner', 'temp'], ['stop', 'pool', 'temp']],
    'the bridge keeps going; each pause is known before its stop');
  assert.equal(ap.autopilotState().text, 'Paused — GPU at 90 °C (limit 85 °C)');
  assert.deepEqual(ap.autopilotState().paused, ['miner', 'pool']);
  world.gpu.temp_c = 80;
  await step();
  assert.equal(world.calls.length, 2, 'still within 10 °C of the limit');
  world.gpu.temp_c = 75;
  await step();
  assert.deepEqual(world.calls.slice(2), [['start', 'miner', MINER_ARGS, null], ['start', 'pool', POOL_ARGS, null]]);
  assert.equal(pauses.pausedReason('miner'), null);
  assert.equal(ap.autopilotState().text, null);
  assert.deepEqual(ap.autopilotState().events.map((e) => e.text).slice(0, 2), ['Pool engine: resumed', 'Solo miner: resumed']);
});

test('a stronger reason takes over a pause without a restart in between', async () => {
  ap.changeAutopilot({ temp: true });
  world.gpu.temp_c = 90;
  await step();
  ap.pauseHour();
  await step();
  assert.equal(pauses.pausedReason('miner'), 'user');
  assert.equal(ap.autopilotState().text, 'Paused by you until 16:00');
  world.gpu.temp_c = 50;
  ap.resumeByUser();
  await step();
  assert.deepEqual(world.calls.map((c) => c.slice(0, 2)), [['stop', 'miner'], ['stop', 'pool'], ['start', 'miner'], ['start', 'pool']]);
});

test('the AI hand-over: paused while the worker answers, resumed 30 s after, the model unloaded first', async () => {
  world.earnOn = true;
  world.running.miner = false;
  earn.earnStatus('Answering a task with tiny-test-model…');
  await step();
  assert.deepEqual(world.calls, [['stop', 'pool', 'ai']]);
  assert.equal(ap.autopilotState().text, 'Paused — the GPU is answering AI tasks');
  earn.earnStatus('Answer submitted, verifying with the quorum…');
  const answered = world.now;
  world.now = answered + 29000;
  await step();
  assert.equal(world.calls.length, 1, 'the 30 s after the answer are not over');
  world.now = answered + 30000;
  await step();
  assert.deepEqual(world.calls.slice(1), [['unload'], ['start', 'pool', POOL_ARGS, null]]);
});

test('a program the user stops during a pause stays stopped', async () => {
  ap.changeAutopilot({ temp: true });
  world.gpu.temp_c = 95;
  await step();
  ap.forgetPause('pool');
  assert.equal(pauses.pausedReason('pool'), null);
  world.gpu.temp_c = 40;
  await step();
  assert.deepEqual(world.calls.slice(2), [['start', 'miner', MINER_ARGS, null]]);
});

test('away-only mining: paused while the user is active; without an idle source it cannot be offered', async () => {
  ap.changeAutopilot({ away: true, awayMin: 1 });
  world.idle = { source: 'x11', idle_ms: 2000, locked: false };
  await step();
  assert.equal(ap.autopilotState().text, 'Paused — you are using the computer (resumes after 1 idle minute)');
  world.idle = { source: 'x11', idle_ms: 60000, locked: false };
  await step();
  assert.equal(ap.autopilotState().paused.length, 0);
  world.idle = { source: 'none', idle_ms: null, locked: false };
  world.calls.length = 0;
  await step();
  assert.deepEqual(world.calls, []);
  assert.deepEqual(ap.autopilotState().idle, { known: false, source: 'none' });
});

test('the settings are one record under their own key', async () => {
  ap.changeAutopilot({ hours: true, windows: [{ days: [0, 6], from: '00:00', to: '00:00' }] });
  const saved = JSON.parse(world.store.get(AUTOPILOT_KEY));
  assert.equal(saved.hours, true);
  assert.deepEqual(saved.windows, [{ days: [0, 6], from: '00:00', to: '00:00' }]);
  await step();
  assert.equal(ap.autopilotState().text, 'Paused — outside your mining hours (resumes 00:00)');
});

test('a program the user starts again during a pause is paused again, and resumes as it was last started', async () => {
  ap.changeAutopilot({ temp: true });
  world.gpu.temp_c = 95;
  await step();
  const other = { address: 'ovrel:qqother' };
  ap.io.lastStart = (role) => ({ miner: other, pool: POOL_ARGS })[role];
  world.running.miner = true;
  await step();
  assert.deepEqual(world.calls.slice(2), [['stop', 'miner', 'temp']]);
  world.gpu.temp_c = 40;
  await step();
  assert.deepEqual(world.calls.slice(3, 4), [['start', 'miner', other, null]]);
});

test('a step that finds what the last one found tells the screens nothing', async () => {
  const heard = [];
  ap.onAutopilot((st) => heard.push(st.text));
  heard.length = 0;
  await step();
  await step();
  world.now += 3000;
  await step();
  assert.deepEqual(heard, [], 'nothing changed: no redraw');
  world.gpu.temp_c = 95;
  ap.changeAutopilot({ temp: true, tempLimit: 85 });
  await step();
  assert.ok(heard.length >= 1 && heard.at(-1)?.startsWith('Paused'), `a pause is told: ${JSON.stringify(heard)}`);
});
