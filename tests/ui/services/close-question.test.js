// The close question: the shell hears when a close should ask, and the page's answer to its
// question, "asking" first.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const calls = [];
globalThis.ovrel = Object.freeze({
  invoke(name, args) {
    calls.push([name, args]);
    return Promise.resolve('ok');
  },
  settings: Object.freeze({}),
});
const stored = new Map();
globalThis.localStorage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, String(v)) };
const events = new EventTarget();
globalThis.addEventListener = events.addEventListener.bind(events);

const q = await import('../../../ui/services/close-question.js');
const { setSwitch } = await import('../../../ui/services/autopilot-switches.js');

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
};

test('asked only while a mining program runs and the switch is on', () => {
  const table = [
    [{ miner: true }, true, true],
    [{ stratum: true }, true, true],
    [{ pool: true }, true, true],
    [{ miner: true }, false, false],
    [{ node: true }, true, false],
    [{}, true, false],
    [null, true, false],
  ];
  for (const [programs, on, want] of table) assert.equal(q.closeWish(programs, on), want, JSON.stringify(programs));
});

test('the shell hears the wish only when it changes', () => {
  q.closeProgramsSeen({ miner: true, stratum: false, pool: false });
  q.closeProgramsSeen({ miner: true });
  q.closeProgramsSeen({ stratum: true });
  setSwitch('askClose', false);
  q.closeSwitchChanged();
  setSwitch('askClose', true);
  q.closeSwitchChanged();
  q.closeProgramsSeen({ miner: false, stratum: false });
  assert.deepEqual(calls.filter(([n]) => n === 'close_guard').map(([, a]) => a.ask), [true, false, true, false]);
});

test('the question: "asking" at once, then the user\'s answer', async () => {
  let answer;
  const asked = [];
  q.setCloseAsker(() => new Promise((r) => { answer = r; asked.push(1); }));
  calls.length = 0;
  events.dispatchEvent(new Event(q.CLOSE_EVENT));
  await settle();
  assert.deepEqual(calls, [['close_reply', { answer: 'asking' }]]);
  answer(false);
  await settle();
  assert.deepEqual(calls.at(-1), ['close_reply', { answer: 'stay' }]);
  events.dispatchEvent(new Event(q.CLOSE_EVENT));
  await settle();
  answer(true);
  await settle();
  assert.deepEqual(calls.at(-1), ['close_reply', { answer: 'close' }]);
  assert.equal(asked.length, 2);
});
