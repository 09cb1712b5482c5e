// When a desktop notification is due and what it says: pure readings in, notifications out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  SEEN_KEEP_MS, SEEN_MAX, blockNotification, endedNotification, endedPrograms, freshPayments, newBlocks,
  paymentNotification,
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
