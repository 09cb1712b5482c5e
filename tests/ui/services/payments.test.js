// A payment from plan to refresh: the coins fetched, the plan the review shows, the signature
// over exactly those coins, the submit, and the refresh a little later. The wallet core is the
// real one (no worker in Node: the page's fallback runs the same operations table); the
// explorer and the clock are fakes.
import '../helpers/local-settings.js';
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as core from '../../../ui/core/wallet.js';
import { runOp, walletOps } from '../../../ui/core/wallet/ops.js';
import { closeAccount, setSingleKey } from '../../../ui/services/account.js';
import { coreCall, loadCore } from '../../../ui/services/wallet-client.js';
import { onPayment, paymentIo, sendPayment } from '../../../ui/services/payments.js';
import { reviewRows } from '../../../ui/screens/wallet/view.js';
import { FEE_VELK } from '../../../ui/core/constants.js';

await loadCore();
const { addrFromPriv, hex, p2pk, unhex, xonly } = core;
const KEY = unhex('a11ce'.padStart(64, '0'));
const ME = addrFromPriv(KEY);
const TO = addrFromPriv(unhex('70'.padStart(64, '0')));
const DAA = 100000n;
const OVL = 100000000n;

function coin(n, amount) {
  return {
    outpoint: { transactionId: n.toString(16).padStart(64, 'c'), index: 0 },
    utxoEntry: { amount, blockDaaScore: Number(DAA) - 1000, scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
  };
}

const real = { ...paymentIo };
let log;
let submitted;
let timers;
let events;
onPayment((e) => events.push(e.kind));

beforeEach(() => {
  log = [];
  submitted = [];
  timers = [];
  events = [];
  Object.assign(paymentIo, {
    getDag: async () => { log.push('dag'); return { virtualDaaScore: DAA }; },
    getUtxos: async (addr) => { log.push(`coins ${addr === ME ? 'mine' : addr}`); return [coin(1, 3n * OVL), coin(2, 2n * OVL)]; },
    submitTx: async (body) => {
      log.push('submit');
      submitted.push(JSON.parse(body));
      return { ok: true, record: { transactionId: 'feed01' } };
    },
    signPayment: (...args) => { log.push('sign'); return real.signPayment(...args); },
    refreshAccount: async () => { log.push('refresh'); return true; },
    setTimeout: (fn, ms) => timers.push({ fn, ms }),
  });
  setSingleKey(KEY);
});

afterEach(() => {
  Object.assign(paymentIo, real);
  closeAccount();
});

test('plan, review figures, sign, submit, then the refresh 3.5 s later', async () => {
  let rows = null;
  const result = await sendPayment(TO, 4n * OVL, {
    review: async (plan) => {
      log.push('review');
      rows = Object.fromEntries(reviewRows(TO, plan).map((r) => [r.id, r.value]));
      return true;
    },
  });
  assert.equal(result.status, 'sent');
  assert.equal(result.id, 'feed01');
  assert.deepEqual(log, ['dag', 'coins mine', 'review', 'sign', 'submit'], 'nothing is signed before the review');
  assert.deepEqual(rows, {
    'review-to': TO, 'review-amount': '4 OVL', 'review-fee': '0.0002 OVL', 'review-total': '4.0002 OVL',
    'review-inputs': '2', 'review-change': '0.9998 OVL',
  });
  // The transaction submitted spends exactly the two coins the review counted, pays the
  // recipient the amount and returns the change.
  const tx = submitted[0].transaction;
  assert.equal(tx.inputs.length, 2);
  const outs = tx.outputs.map((o) => BigInt(o.amount));
  assert.deepEqual(outs, [4n * OVL, 5n * OVL - 4n * OVL - FEE_VELK]);
  assert.deepEqual(events, ['sent']);
  assert.deepEqual(timers.map((t) => t.ms), [3500]);
  // Told before the figures are asked for: whoever follows the news (the coins' pace) hears it
  // before the new figures arrive.
  const stop = onPayment((e) => log.push(`told ${e.kind}`));
  timers[0].fn();
  stop();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(log.slice(-2), ['told refresh', 'refresh']);
  assert.deepEqual(events, ['sent', 'refresh']);
});

test('nothing is signed or sent when the review is cancelled, the wallet locks, or the input is bad', async () => {
  const cases = [
    ['cancelled', TO, 1n, async () => false, 'cancelled'],
    ['locked during the review', TO, 1n, async () => { closeAccount(); return true; }, 'locked'],
    ['a foreign address', 'other:qq0000', 1n, async () => true, 'invalid'],
    ['no amount', TO, 0n, async () => true, 'invalid'],
  ];
  for (const [what, to, amount, review, status] of cases) {
    setSingleKey(KEY);
    log = [];
    const result = await sendPayment(to, amount, { review });
    assert.equal(result.status, status, what);
    assert.ok(!log.includes('sign') && !log.includes('submit'), what);
  }
  assert.deepEqual(events, []);
  assert.deepEqual(timers, []);
});

test('a payment the explorer refuses says why and schedules no refresh', async () => {
  paymentIo.submitTx = async () => ({ ok: false, record: { detail: 'fee too low' } });
  const result = await sendPayment(TO, OVL, { review: async () => true });
  assert.deepEqual([result.status, result.why], ['rejected', 'fee too low']);
  assert.deepEqual(events, []);
  assert.deepEqual(timers, []);
});

test('an operation or a function the wallet table does not hold is refused, never guessed', async () => {
  const ops = walletOps(core);
  for (const op of ['bogus', 'constructor', '__proto__', undefined]) {
    assert.throws(() => runOp(ops, { op, args: [] }), /unknown wallet operation/, String(op));
  }
  assert.throws(() => runOp(ops, { op: 'call', fn: 'buildSendTxHD', args: [] }), /unknown wallet function/);
  await assert.rejects(coreCall('toString'), /unknown wallet function/);
  assert.equal(runOp(ops, { op: 'ping' }), true);
});
