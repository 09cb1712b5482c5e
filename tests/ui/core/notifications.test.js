// When a desktop notification is due and what it says: pure readings in, notifications out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  INCOMING_GAP_MS, SEEN_KEEP_MS, SEEN_MAX, blockNotification, endedNotification, endedPrograms, freshIncoming,
  freshPayments, newBlocks, paceIncoming, paymentNotification, rewardNotification,
} from '../../../ui/core/notifications.js';

test('a payment carries its exact amount in OVL', () => {
  const cases = [
    [[150000000n], 'Payment received', '+1.5 OVL arrived in your wallet.'],
    [[1n], 'Payment received', '+0.00000001 OVL arrived in your wallet.'],
    [[123456789012345678n], 'Payment received', '+1234567890.12345678 OVL arrived in your wallet.'],
    [[100000000n, 50000000n, 1n], '3 payments received', '+1.50000001 OVL in total arrived in your wallet.'],
  ];
  for (const [amounts, title, body] of cases) {
    assert.deepEqual(paymentNotification(amounts), { kind: 'payment', title, body });
  }
  for (const bad of [[], [0n], [-5n], [1.5], null]) assert.throws(() => paymentNotification(bad), TypeError);
});

test('blocks and ended programs say what happened', () => {
  assert.deepEqual(blockNotification(1, 4),
    { kind: 'block', title: 'Block found', body: 'The ASIC bridge found a block. Blocks found: 4.' });
  assert.deepEqual(blockNotification(2, 2),
    { kind: 'block', title: '2 blocks found', body: 'The ASIC bridge found 2 blocks. Blocks found: 2.' });
  const ended = [
    ['miner', 'Solo miner stopped', 'The solo miner ended without being stopped.'],
    ['stratum', 'ASIC bridge stopped', 'The ASIC bridge ended without being stopped.'],
    ['pool', 'Pool engine stopped', 'The pool engine ended without being stopped.'],
    ['node', 'Local node stopped', 'The local node ended without being stopped.'],
  ];
  for (const [program, title, body] of ended) assert.deepEqual(endedNotification(program), { kind: 'ended', title, body });
  assert.throws(() => endedNotification('other'), TypeError);
});

test('the first page only fills what was seen; later pages tell each new incoming payment once', () => {
  const page1 = [{ id: 'a', net: 5n }, { id: 'b', net: -3n }];
  let r = freshPayments(null, page1, 0);
  assert.deepEqual(r.fresh, [], 'what was there before the wallet was watched is no news');
  assert.deepEqual([...r.seen.keys()].sort(), ['a', 'b']);

  const steps = [
    // rows, fresh amounts
    [[{ id: 'c', net: 7n }, ...page1], [7n]],
    [[{ id: 'c', net: 7n }, ...page1], []], // the same page again
    [[{ id: 'd', net: -2n }, { id: 'e', net: 0n }, { id: 'c', net: 7n }], []], // sent, and to itself
    [[{ id: '', net: 9n }, { id: undefined, net: 9n }], []], // no id: cannot be told apart
    [[{ id: 'f', net: 1n }, { id: 'g', net: 2n }, { id: 'f', net: 1n }], [1n, 2n]],
  ];
  for (const [i, [rows, want]] of steps.entries()) {
    r = freshPayments(r.seen, rows, (i + 1) * 15000);
    assert.deepEqual(r.fresh, want, JSON.stringify(rows, (_k, v) => (typeof v === 'bigint' ? `${v}` : v)));
  }
});

test('the seen record keeps only what can come again, over 100,000 payments', () => {
  // One payment a second, a check every 15 s that reads the newest page of 15: every payment is
  // told exactly once, and the record never grows past the page and the time bound.
  const PAGE = 15;
  const STEP_MS = 15000;
  const bound = PAGE + Math.ceil(SEEN_KEEP_MS / STEP_MS) * PAGE;
  let r = freshPayments(null, [], 0);
  let told = 0;
  let largest = 0;
  const TOTAL = 100000;
  for (let n = 0, t = 0; n < TOTAL; t += STEP_MS) {
    const page = [];
    for (let i = 0; i < PAGE && n < TOTAL; i++) page.push({ id: `tx${n++}`, net: 1n });
    page.reverse();
    r = freshPayments(r.seen, page, t);
    told += r.fresh.length;
    largest = Math.max(largest, r.seen.size);
  }
  assert.equal(told, TOTAL);
  assert.ok(largest <= bound, `${largest} ids kept, the bound is ${bound}`);

  // An id that left the page comes back within the time bound: no news. After it: forgotten.
  const t0 = 1e9;
  r = freshPayments(null, [{ id: 'x', net: 5n }], t0);
  r = freshPayments(r.seen, [{ id: 'y', net: 5n }], t0 + 1000);
  assert.deepEqual(freshPayments(r.seen, [{ id: 'x', net: 5n }], t0 + SEEN_KEEP_MS - 1).fresh, []);
  assert.deepEqual(freshPayments(r.seen, [{ id: 'x', net: 5n }], t0 + SEEN_KEEP_MS).fresh, [5n]);
  // Listed again, an id is remembered from its newest listing on.
  r = freshPayments(r.seen, [{ id: 'x', net: 5n }], t0 + SEEN_KEEP_MS - 1);
  assert.deepEqual(freshPayments(r.seen, [{ id: 'x', net: 5n }], t0 + 2 * SEEN_KEEP_MS - 2).fresh, []);

  // Checks far more often than the pace: the ceiling holds, the newest stay.
  r = freshPayments(null, [], 0);
  for (let i = 0; i < SEEN_MAX + 500; i++) r = freshPayments(r.seen, [{ id: `q${i}`, net: 1n }], i);
  assert.equal(r.seen.size, SEEN_MAX);
  assert.ok(r.seen.has(`q${SEEN_MAX + 499}`) && !r.seen.has('q0'));
  assert.throws(() => freshPayments(null, [], undefined), TypeError);
});

test('a program that was running and is not is news unless the user stopped it', () => {
  const cases = [
    // before, after, stops asked, ended, stops left
    [{ miner: true }, { miner: false }, [], ['miner'], []],
    [{ miner: true }, { miner: false }, ['miner'], [], []],
    [{ miner: true }, { miner: true }, ['miner'], [], ['miner']], // a reading from before the stop took
    [{ miner: false }, { miner: false }, ['miner'], [], []], // stopped while not running: used up
    [{}, { miner: false, node: false }, [], [], []], // first reading
    [{ node: true }, { miner: false }, [], [], []], // the node was not looked at
    [{ miner: true, stratum: true, pool: true }, { miner: false, stratum: false, pool: true }, ['stratum'], ['miner'], []],
    [{ pool: false }, { pool: true }, ['node'], [], ['node']],
  ];
  for (const [before, after, stops, ended, left] of cases) {
    const r = endedPrograms(before, after, new Set(stops));
    assert.deepEqual(r.ended, ended, `${JSON.stringify(before)} → ${JSON.stringify(after)}, stops ${stops}`);
    assert.deepEqual([...r.stops], left);
  }
});

test('blocks found are counted from the second reading on, and a new run starts from its own count', () => {
  const cases = [[null, 3, 0], [3, 3, 0], [3, 5, 2], [5, 0, 0], [0, 1, 1], [2, 'x', 0]];
  for (const [before, after, want] of cases) assert.equal(newBlocks(before, after), want, `${before} → ${after}`);
});

test('mining rewards are told apart from payments received, each with exact sums', () => {
  let r = freshIncoming(null, [{ id: 'old', net: 9n, reward: false }], 0);
  assert.deepEqual([r.rewards, r.payments], [[], []]);
  r = freshIncoming(r.seen, [
    { id: 'b1', net: 5000000000n, reward: true },
    { id: 'p1', net: 321000000n, reward: false },
    { id: 'b2', net: 5000000000n, reward: true },
    { id: 'sent', net: -20000n, reward: false },
    { id: 'old', net: 9n, reward: false },
  ], 15000);
  assert.deepEqual(r.rewards, [5000000000n, 5000000000n]);
  assert.deepEqual(r.payments, [321000000n]);
  assert.deepEqual(rewardNotification(r.rewards),
    { kind: 'payment', title: 'Mining reward', body: '2 rewards, +100 OVL in total mined into your wallet.' });
  assert.deepEqual(rewardNotification([1n]),
    { kind: 'payment', title: 'Mining reward', body: '+0.00000001 OVL mined into your wallet.' });
  assert.deepEqual(paymentNotification(r.payments),
    { kind: 'payment', title: 'Payment received', body: '+3.21 OVL arrived in your wallet.' });
  assert.throws(() => rewardNotification([]), TypeError);
});

test('at most one notification of each kind in 5 minutes, the rest summed when the gap has passed', () => {
  const MIN = 60000;
  let s = null;
  let r = paceIncoming('reward', s, 0, [100n]);
  assert.equal(r.out.body, '+0.000001 OVL mined into your wallet.', 'the first is told at once');
  s = r.state;
  // One every 4 seconds for a while: nothing told, all held.
  for (let t = 4000; t < 5 * MIN; t += 4000) {
    r = paceIncoming('reward', s, t, [1000n]);
    assert.equal(r.out, null);
    assert.equal(r.dueAt, INCOMING_GAP_MS);
    s = r.state;
  }
  const held = s.held.length;
  assert.equal(held, 74);
  // The gap has passed: a look without news tells the summary, to the velk.
  r = paceIncoming('reward', s, 5 * MIN);
  assert.deepEqual(r.out, { kind: 'payment', title: 'Mining reward', body: '74 rewards, +0.00074 OVL in total mined into your wallet.' });
  assert.equal(r.dueAt, null);
  s = r.state;
  assert.equal(paceIncoming('reward', s, 5 * MIN + 1).out, null, 'nothing waits');
  // Payments keep their own pace beside the rewards.
  let p = paceIncoming('payment', null, 5 * MIN + 10, [321000000n]);
  assert.equal(p.out.title, 'Payment received');
  p = paceIncoming('payment', p.state, 5 * MIN + 20, [100000000n, 5n]);
  assert.equal(p.out, null);
  p = paceIncoming('payment', p.state, 10 * MIN + 10);
  assert.deepEqual(p.out, { kind: 'payment', title: '2 payments received', body: '+1.00000005 OVL in total arrived in your wallet.' });
  assert.throws(() => paceIncoming('other', null, 0, [1n]), TypeError);
});
