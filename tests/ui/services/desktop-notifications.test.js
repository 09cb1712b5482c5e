// Desktop notifications inside the desktop application: a fake bridge records what the page
// asks of the native side, a small stand-in storage holds the switches.
import '../helpers/local-settings.js';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeBridge } from '../helpers/fake-bridge.js';

const bridge = fakeBridge({ settings: {} });
const { calls } = bridge;
bridge.answers.notify = () => Promise.resolve('sent');
const stored = new Map();
globalThis.localStorage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, String(v)) };

const n = await import('../../../ui/services/desktop-notifications.js');
const { NOTIFY_KEY } = await import('../../../ui/services/storage-keys.js');

const sent = () => calls.filter((c) => c.name === 'notify').map((c) => c.args);
const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
};

beforeEach(() => {
  calls.length = 0;
  stored.clear();
  bridge.answers.notify = () => Promise.resolve('sent');
});

test('every switch is on until the user turns it off, and the choice is stored', () => {
  assert.deepEqual(n.notifySwitches(), { payment: true, block: true, ended: true });
  n.setNotifySwitch('block', false);
  assert.deepEqual(JSON.parse(stored.get(NOTIFY_KEY)), { payment: true, block: false, ended: true });
  assert.deepEqual(n.notifySwitches(), { payment: true, block: false, ended: true });
  n.setNotifySwitch('block', true);
  assert.equal(n.notifySwitches().block, true);
  for (const unreadable of ['{', '"off"', '[false]', 'null', '{"payment":0}']) {
    stored.set(NOTIFY_KEY, unreadable);
    assert.deepEqual(n.notifySwitches(), { payment: true, block: true, ended: true }, unreadable);
  }
  assert.throws(() => n.setNotifySwitch('other', false), TypeError);
});

test('a notification goes to the native side only while its switch is on', async () => {
  const note = { kind: 'payment', title: 'Payment received', body: '+1 OVL arrived in your wallet.' };
  assert.equal(await n.sendNotification(note), 'sent');
  assert.deepEqual(sent(), [note]);
  n.setNotifySwitch('payment', false);
  assert.equal(await n.sendNotification(note), null);
  assert.equal(await n.sendNotification({ ...note, kind: 'block' }), 'sent', 'the other kinds stay on');
  assert.equal(sent().length, 2);
  // A refusal never reaches the flow that noticed the event.
  const logged = console.error;
  console.error = () => {};
  try {
    bridge.answers.notify = () => Promise.reject('Command notify not found');
    assert.equal(await n.sendNotification({ ...note, kind: 'ended' }), null);
  } finally {
    console.error = logged;
  }
});

test('a payment is told once, not on the first page, and afresh for a wallet opened again', async () => {
  const acct = { primaryAddr: 'ovrel:one' };
  assert.deepEqual(n.paymentsListed(acct, [{ id: 'old', net: 9n }]), { told: 0, news: [] });
  assert.deepEqual(n.paymentsListed(acct, [{ id: 'new', net: 150000000n }, { id: 'sent', net: -9n }, { id: 'old', net: 9n }]),
    { told: 1, news: ['new', 'sent'] });
  assert.deepEqual(n.paymentsListed(acct, [{ id: 'new', net: 150000000n }, { id: 'old', net: 9n }]), { told: 0, news: [] });
  await settle();
  assert.deepEqual(sent(), [{ kind: 'payment', title: 'Payment received', body: '+1.5 OVL arrived in your wallet.' }]);

  const reopened = { primaryAddr: 'ovrel:one' };
  assert.equal(n.paymentsListed(reopened, [{ id: 'newer', net: 1n }, { id: 'new', net: 150000000n }]).told, 0);
  n.setNotifySwitch('payment', false);
  assert.equal(n.paymentsListed(reopened, [{ id: 'last', net: 1n }]).told, 1, 'still noted while switched off');
  await settle();
  assert.equal(sent().length, 1);
});

test('programs that end by themselves are told; those the user stopped are not', async () => {
  const steps = [
    // what happens, and the notifications it must send
    [() => n.programsSeen({ miner: true, stratum: true, pool: false }), []],
    [() => n.programsSeen({ node: true }), []],
    [() => n.programsSeen({ miner: false, stratum: true, pool: false }), ['Solo miner stopped']],
    [() => n.stopAsked('stratum'), []],
    [() => n.programsSeen({ miner: false, stratum: true, pool: false }), []],
    [() => n.programsSeen({ miner: false, stratum: false, pool: false }), []],
    [() => n.startAsked('stratum'), []],
    [() => n.programsSeen({ miner: false, stratum: true, pool: true }), []],
    // Stopped and started again before a reading saw it stop: the new run's end is news.
    [() => n.stopAsked('node'), []],
    [() => n.startAsked('node'), []],
    [() => n.programsSeen({ node: false }), ['Local node stopped']],
    [() => n.programsSeen({ miner: false, stratum: false, pool: false }), ['ASIC bridge stopped', 'Pool engine stopped']],
  ];
  for (const [i, [act, want]] of steps.entries()) {
    calls.length = 0;
    act();
    await settle();
    assert.deepEqual(sent().map((s) => s.title), want, `step ${i}`);
    for (const s of sent()) assert.equal(s.kind, 'ended');
  }
});

test('blocks found by the bridge are told as the count rises', async () => {
  const steps = [[2, []], [2, []], [3, ['Block found']], [0, []], [2, ['2 blocks found']]];
  for (const [total, want] of steps) {
    calls.length = 0;
    n.blocksSeen(total);
    await settle();
    assert.deepEqual(sent().map((s) => s.title), want, `count ${total}`);
  }
  n.setNotifySwitch('block', false);
  calls.length = 0;
  n.blocksSeen(9);
  await settle();
  assert.deepEqual(sent(), []);
});

test('rewards and payments are told apart, each at most once in 5 minutes, the rest summed exactly', async () => {
  n.resetIncomingPace();
  let now = 1000000;
  const timers = [];
  Object.assign(n.paceIo, {
    now: () => now,
    setTimeout: (fn, ms) => { timers.push({ fn, at: now + ms }); return timers.length; },
    clearTimeout: () => {},
  });
  const acct = { primaryAddr: 'ovrel:miner' };
  const reward = (id) => ({ id, net: 5000000000n, reward: true });
  n.paymentsListed(acct, [{ id: 'seen', net: 1n, reward: false }]);
  // A block every 4 seconds for ten minutes, and one real payment in between.
  let rows = [];
  for (let i = 0; i < 150; i++) {
    now += 4000;
    rows = [reward(`b${i}`), ...rows];
    if (i === 20) rows = [{ id: 'pay', net: 321000000n, reward: false }, ...rows];
    n.paymentsListed(acct, rows.slice(0, 15));
    for (const t of timers.filter((x) => x.at <= now)) {
      timers.splice(timers.indexOf(t), 1);
      t.fn();
    }
  }
  await settle();
  const told = sent().map((s) => `${s.title} | ${s.body}`);
  assert.deepEqual(told, [
    'Mining reward | +50 OVL mined into your wallet.',
    'Payment received | +3.21 OVL arrived in your wallet.',
    'Mining reward | 75 rewards, +3750 OVL in total mined into your wallet.',
  ]);
  n.resetIncomingPace();
});
