// Coin control: coins the user chose, coins frozen, what can be spent, merging small coins.
// Every built payment is checked input by input against the wallet core's signing hash.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addrFromPriv, buildSendTxHD, planSendHD, p2pk, sighash, txHashes, xonly, hex, unhex,
} from '../../../ui/core/wallet.js';
import { schnorr } from '../../../ui/crypto-bundle.js';
import { coinFigures, mergeBatches, sortCoins, walletCoins } from '../../../ui/core/coins.js';

const FEE = 20000n;
const DAA = 100000n;
const OLD = DAA - 1000n;
const key = (n) => unhex(n.toString(16).padStart(64, '0'));
const KEY_A = key(0xa11cen);
const KEY_B = key(0xb0bn);
const A = addrFromPriv(KEY_A);
const B = addrFromPriv(KEY_B);
const TO = addrFromPriv(key(0x70n));
const KEYS = new Map([[A, KEY_A], [B, KEY_B]]);
const PRIV = new Map([[A, KEY_A], [B, KEY_B]]);

let serial = 0;
const COINS = new Map();
function coin(addr, amount, daa = OLD) {
  serial += 1;
  const c = {
    outpoint: { transactionId: serial.toString(16).padStart(64, 'd'), index: serial % 5 },
    utxoEntry: { amount, blockDaaScore: daa, scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(PRIV.get(addr)))), version: 0 } },
  };
  COINS.set(ref(c), { c, priv: PRIV.get(addr) });
  return c;
}
const ref = (c) => `${c.outpoint.transactionId}:${c.outpoint.index}`;

function verified(built) {
  const t = built.submit.transaction;
  const owners = t.inputs.map((i) => COINS.get(`${i.previousOutpoint.transactionId}:${i.previousOutpoint.index}`));
  const tx = {
    version: 0,
    inputs: owners.map(({ c }) => ({
      prevTxId: c.outpoint.transactionId, prevIndex: c.outpoint.index, sequence: 0n, sigOpCount: 1,
      amount: c.utxoEntry.amount, prevScriptVersion: 0, prevScript: unhex(c.utxoEntry.scriptPublicKey.scriptPublicKey),
    })),
    outputs: t.outputs.map((o) => ({ value: o.amount, scriptVersion: 0, script: unhex(o.scriptPublicKey.scriptPublicKey) })),
    lockTime: 0n, subnetworkId: new Uint8Array(20), gas: 0n,
  };
  const hashes = txHashes(tx);
  t.inputs.forEach((input, i) => {
    const s = unhex(input.signatureScript);
    assert.ok(schnorr.verify(s.subarray(1, 65), sighash(tx, i, hashes), xonly(owners[i].priv)), `input ${i}`);
  });
  return t.inputs.map((i) => `${i.previousOutpoint.transactionId}:${i.previousOutpoint.index}`);
}

test('chosen coins are spent exactly, in the order chosen, signed by their own keys', () => {
  const a = [coin(A, 900000n), coin(A, 50000n), coin(A, 70000n)];
  const b = [coin(B, 40000n), coin(B, 10000000n)];
  const byAddr = new Map([[A, a], [B, b]]);
  const chosen = [ref(b[0]), ref(a[1]).toUpperCase()]; // the largest would be picked automatically
  const built = buildSendTxHD(KEYS, A, TO, 60000n, FEE, byAddr, DAA, { chosen });
  assert.deepEqual(verified(built), [ref(b[0]), ref(a[1])]);
  assert.equal(built.change, 10000n);
  const plan = planSendHD(KEYS, A, TO, 60000n, FEE, byAddr, DAA, { chosen });
  assert.equal(plan.inputs, 2);
  assert.deepEqual(plan.coins, [{ ref: ref(b[0]), amount: 40000n, addr: B }, { ref: ref(a[1]), amount: 50000n, addr: A }]);
  assert.equal(planSendHD(KEYS, A, TO, 60000n, FEE, byAddr, DAA).coins, undefined, 'no choice: no list');
});

test('a choice that cannot be honoured is refused, never widened', () => {
  const young = coin(A, 5000000n, DAA - 200n);
  const small = coin(A, 30000n);
  const big = coin(A, 90000000n);
  const byAddr = new Map([[A, [young, small, big]]]);
  const cases = [
    [[ref(small)], 'The chosen coins do not cover the amount and the fee.'],
    [[ref(young)], 'A chosen coin is spent or not mature yet. Choose the coins again.'],
    [[`${'e'.repeat(64)}:0`], 'A chosen coin is spent or not mature yet. Choose the coins again.'],
    [[], 'No coins are chosen for this payment.'],
  ];
  for (const [chosen, message] of cases) {
    assert.throws(() => buildSendTxHD(KEYS, A, TO, 20000n, FEE, byAddr, DAA, { chosen }), { message });
    assert.throws(() => planSendHD(KEYS, A, TO, 20000n, FEE, byAddr, DAA, { chosen }), { message });
  }
  const many = Array.from({ length: 801 }, () => coin(B, 1000n));
  assert.throws(() => planSendHD(KEYS, A, TO, 1000n, FEE, new Map([[B, many]]), DAA, { chosen: many.map(ref) }),
    { message: 'Choose at most 800 coins for one payment.' });
});

test('frozen coins are never chosen by the automatic selection; without a choice it is unchanged', () => {
  const big = coin(A, 10000000n);
  const mid = coin(B, 3000000n);
  const low = coin(B, 2000000n);
  const byAddr = new Map([[A, [big]], [B, [mid, low]]]);
  assert.deepEqual(verified(buildSendTxHD(KEYS, A, TO, 1000000n, FEE, byAddr, DAA)), [ref(big)]);
  assert.deepEqual(verified(buildSendTxHD(KEYS, A, TO, 1000000n, FEE, byAddr, DAA, { frozen: [] })), [ref(big)]);
  const frozen = [ref(big)];
  assert.deepEqual(verified(buildSendTxHD(KEYS, A, TO, 4000000n, FEE, byAddr, DAA, { frozen })), [ref(mid), ref(low)]);
  assert.throws(() => planSendHD(KEYS, A, TO, 6000000n, FEE, byAddr, DAA, { frozen }),
    { message: 'Insufficient mature balance. Frozen coins are not spent unless you choose them.' });
  // The user may still choose a frozen coin on purpose.
  assert.deepEqual(verified(buildSendTxHD(KEYS, A, TO, 6000000n, FEE, byAddr, DAA, { frozen, chosen: frozen })), [ref(big)]);
});

test('available and Send max count mature coins only, as the builder does', () => {
  const rewards = Array.from({ length: 3 }, () => coin(A, 5000000000n, DAA - 10n)); // maturing
  const ripe = [coin(A, 100000000n), coin(B, 50000000n), coin(B, 25000000n, DAA - 201n)];
  const coins = walletCoins(new Map([[A, [...rewards, ripe[0]]], [B, [ripe[1], ripe[2], ripe[1]]]]), DAA);
  assert.equal(coins.length, 6, 'a coin listed twice counts once');
  const f = coinFigures(coins);
  assert.equal(f.mature, 175000000n);
  assert.equal(f.immature, 15000000000n);
  assert.equal(f.available, 175000000n - FEE);
  assert.equal(f.sendMax, 175000000n - FEE);
  // Send max is a payment the builder accepts; one velk more is refused.
  const byAddr = new Map([[A, [...rewards, ripe[0]]], [B, ripe.slice(1)]]);
  assert.equal(planSendHD(KEYS, A, TO, f.sendMax, FEE, byAddr, DAA).change, 0n);
  assert.throws(() => planSendHD(KEYS, A, TO, f.sendMax + 1n, FEE, byAddr, DAA), { message: 'Insufficient mature balance.' });
  const frozenBig = coinFigures(coins, new Set([coins[3].ref]));
  assert.deepEqual([frozenBig.mature, frozenBig.frozen], [75000000n, 100000000n]);
  assert.deepEqual(coinFigures(walletCoins(new Map([[A, [coin(A, FEE)]]]), DAA)).available, 0n);
});

test('Send max of a wallet with more than 800 coins is what 800 of them can pay', () => {
  const list = Array.from({ length: 1000 }, (_, i) => coin(A, BigInt(1000 + i)));
  const coins = walletCoins(new Map([[A, list]]), DAA);
  const f = coinFigures(coins);
  const best = list.slice(200).reduce((s, c) => s + c.utxoEntry.amount, 0n);
  assert.equal(f.sendMax, best - FEE);
  assert.equal(planSendHD(KEYS, A, TO, f.sendMax, FEE, new Map([[A, list]]), DAA).inputs, 800);
});

test('merging: batches of at most 800 mature coins, smallest first, each a payment the builder signs', () => {
  const list = [
    ...Array.from({ length: 1700 }, (_, i) => coin(A, 30000n + BigInt(i % 7))),
    coin(A, 10n ** 12n), coin(A, 5n, DAA - 3n), // the largest goes last; the young one waits
  ];
  const frozenOne = ref(list[5]);
  const coins = walletCoins(new Map([[A, list]]), DAA);
  const batches = mergeBatches(coins, new Set([frozenOne]));
  assert.deepEqual(batches.map((b) => b.inputs), [800, 800, 100]);
  const amounts = new Map(coins.map((c) => [c.ref, c.amount]));
  let last = 0n;
  for (const b of batches) {
    assert.ok(!b.refs.includes(frozenOne));
    for (const r of b.refs) {
      assert.ok(amounts.get(r) >= last, 'smallest first');
      last = amounts.get(r);
    }
    assert.equal(b.result, b.sum - b.fee);
  }
  assert.ok(batches[2].refs.includes(coins[1700].ref));
  const first = batches[0];
  const built = buildSendTxHD(KEYS, A, A, first.result, first.fee, new Map([[A, list]]), DAA, { chosen: first.refs });
  assert.deepEqual(verified(built), first.refs);
  assert.equal(built.submit.transaction.outputs.length, 1, 'all back to the wallet, no change');
  // Nothing worth merging: one coin, or coins the fee would eat.
  assert.deepEqual(mergeBatches(walletCoins(new Map([[A, [coin(A, 10n ** 9n)]]]), DAA)), []);
  assert.deepEqual(mergeBatches(walletCoins(new Map([[A, [coin(A, 5000n), coin(A, 5000n)]]]), DAA)), []);
});

test('coins sort by amount, age or address, equal ones in their order', () => {
  const coins = walletCoins(new Map([[A, [coin(A, 3n, OLD), coin(A, 1n, OLD - 5n)]], [B, [coin(B, 3n, OLD - 9n)]]]), DAA);
  assert.deepEqual(sortCoins(coins, 'amount').map((c) => c.amount), [3n, 3n, 1n]);
  assert.deepEqual(sortCoins(coins, 'amount', true).map((c) => c.ref), [coins[1].ref, coins[0].ref, coins[2].ref]);
  assert.deepEqual(sortCoins(coins, 'age').map((c) => c.age), [1009n, 1005n, 1000n]);
  assert.deepEqual(sortCoins(coins, 'addr', true).map((c) => c.addr), [A, A, B].sort());
});
