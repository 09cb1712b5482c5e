import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildSendTxHD, buildSendTx, planSendHD, bjson, sighash, sighashData, txHashes, signInput, p2pk,
  addrFromPriv, xonly, encodeAddress, decodeAddress, hex, unhex,
} from '../../../ui/core/wallet.js';
import { schnorr } from '../../../ui/crypto-bundle.js';

const MSG_RECIPIENT = 'Recipient must be a standard ovrel address.';
const MSG_TINY = 'This wallet holds many tiny coins, so this amount cannot fit in one transaction. '
  + 'Consolidate your coins first, or send a smaller amount.';
const MSG_SHORT = 'Insufficient mature balance.';
const FEE = 20000n;
const DAA = 100000n;
const OLD = Number(DAA) - 1000; // DAA score of a comfortably mature coin

const key = (n) => unhex(n.toString(16).padStart(64, '0'));
const KEY_A = key(0xa11cen);
const KEY_B = key(0xb0bn);
const A = addrFromPriv(KEY_A);
const B = addrFromPriv(KEY_B);
const TO_KEY = key(0x70n);
const TO = addrFromPriv(TO_KEY);

// Every coin made here is remembered with its owner's key, so a built transaction can be
// re-hashed and its signatures checked from the submit record alone.
const OWNER = new Map();
let serial = 0;
function coin(priv, amount, daa = OLD, extra = {}) {
  serial += 1;
  const c = {
    outpoint: { transactionId: serial.toString(16).padStart(64, 'c'), index: serial % 7 },
    utxoEntry: {
      amount,
      blockDaaScore: daa,
      scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(priv))), version: 0 },
    },
    ...extra,
  };
  OWNER.set(`${c.outpoint.transactionId}:${c.outpoint.index}`, { coin: c, priv });
  return c;
}
const coins = (priv, amounts, daa) => amounts.map((a) => coin(priv, a, daa));

function hd(byAddr, amount, { fee = FEE, daa = DAA, change = A } = {}) {
  const keys = new Map([[A, KEY_A], [B, KEY_B]]);
  return buildSendTxHD(keys, change, TO, amount, fee, new Map(byAddr), daa);
}

// Rebuilds the transaction that was signed from the submit record and the listed coins, then
// checks the shape of every signature script and the signature under the owning key.
function verifyAll({ submit }) {
  const t = submit.transaction;
  const owners = t.inputs.map((i) => OWNER.get(`${i.previousOutpoint.transactionId}:${i.previousOutpoint.index}`));
  const tx = {
    version: 0,
    inputs: owners.map(({ coin: c }) => ({
      prevTxId: c.outpoint.transactionId,
      prevIndex: Number(c.outpoint.index),
      sequence: 0n,
      sigOpCount: 1,
      amount: BigInt(c.utxoEntry.amount),
      prevScriptVersion: Number(c.utxoEntry.scriptPublicKey.version ?? 0),
      prevScript: unhex(c.utxoEntry.scriptPublicKey.scriptPublicKey),
    })),
    outputs: t.outputs.map((o) => ({
      value: o.amount, scriptVersion: 0, script: unhex(o.scriptPublicKey.scriptPublicKey),
    })),
    lockTime: 0n,
    subnetworkId: new Uint8Array(20),
    gas: 0n,
  };
  const hashes = txHashes(tx);
  t.inputs.forEach((input, i) => {
    const s = unhex(input.signatureScript);
    assert.equal(s.length, 66);
    assert.deepEqual([s[0], s[65]], [0x41, 0x01]);
    assert.ok(schnorr.verify(s.subarray(1, 65), sighash(tx, i, hashes), xonly(owners[i].priv)), `input ${i}`);
  });
  return t;
}

const outpoints = (t) => t.inputs.map((i) => i.previousOutpoint.transactionId);
const idsOf = (list) => list.map((c) => c.outpoint.transactionId);

function vectorTx() {
  const script = p2pk(new Uint8Array(32));
  return {
    version: 0,
    inputs: [{
      prevTxId: '00'.repeat(32), prevIndex: 0, sequence: 0n, sigOpCount: 1,
      amount: 100000000n, prevScriptVersion: 0, prevScript: script,
    }],
    outputs: [{ value: 99980000n, scriptVersion: 0, script }],
    lockTime: 0n,
    subnetworkId: new Uint8Array(20),
    gas: 0n,
  };
}

test('signing hash vector: 296 bytes hashed', () => {
  const tx = vectorTx();
  assert.equal(sighashData(tx, 0).length, 296);
  assert.equal(hex(sighash(tx, 0)), '133e48ef073a46a08fa3b7e3dacbc16d19cee481249c962b9befc1c09d1715c0');
  assert.deepEqual(sighash(tx, 0, txHashes(tx)), sighash(tx, 0));
});

test('every field of the transaction is covered by the signing hash', () => {
  const base = hex(sighash(vectorTx(), 0));
  const mutations = {
    version: (t) => { t.version = 1; },
    prevTxId: (t) => { t.inputs[0].prevTxId = `01${'00'.repeat(31)}`; },
    prevIndex: (t) => { t.inputs[0].prevIndex = 1; },
    sequence: (t) => { t.inputs[0].sequence = 1n; },
    sigOpCount: (t) => { t.inputs[0].sigOpCount = 2; },
    amount: (t) => { t.inputs[0].amount += 1n; },
    prevScriptVersion: (t) => { t.inputs[0].prevScriptVersion = 1; },
    prevScript: (t) => { t.inputs[0].prevScript = p2pk(new Uint8Array(32).fill(1)); },
    outputValue: (t) => { t.outputs[0].value -= 1n; },
    outputScriptVersion: (t) => { t.outputs[0].scriptVersion = 1; },
    outputScript: (t) => { t.outputs[0].script = new Uint8Array(33); },
    lockTime: (t) => { t.lockTime = 1n; },
    subnetworkId: (t) => { t.subnetworkId = new Uint8Array(20).fill(1); },
    gas: (t) => { t.gas = 1n; },
  };
  for (const [name, mutate] of Object.entries(mutations)) {
    const tx = vectorTx();
    mutate(tx);
    assert.notEqual(hex(sighash(tx, 0)), base, name);
  }
});

test('signInput gives a verifying 0x41 <sig> 0x01 script, fresh each time', () => {
  const tx = vectorTx();
  const a = signInput(tx, 0, KEY_A);
  const b = signInput(tx, 0, KEY_A);
  assert.notDeepEqual(a, b);
  for (const s of [a, b]) {
    assert.ok(schnorr.verify(s.subarray(1, 65), sighash(tx, 0), xonly(KEY_A)));
  }
});

test('maturity: a coin must be more than 200 DAA units old', () => {
  const d = Number(DAA);
  const cases = [[d - 200, false], [d - 201, true], [d, false], [d + 5, false], [0, true]];
  for (const [daa, spendable] of cases) {
    const c = coin(KEY_A, 100000, daa);
    const build = () => hd([[A, [c]]], 50000n);
    if (spendable) assert.deepEqual(outpoints(verifyAll(build())), idsOf([c]), `daa ${daa}`);
    else assert.throws(build, { message: MSG_SHORT }, `daa ${daa}`);
  }
});

test('largest coins first; equal amounts keep the gathering order across addresses', () => {
  const b = coins(KEY_B, [100, 300]);
  const a = coins(KEY_A, [300, 500, 300]);
  // Map order B then A: the three 300s are gathered as b[1], a[0], a[2].
  const res = hd([[B, b], [A, a]], 1380n, { fee: 20n });
  const t = verifyAll(res);
  assert.deepEqual(outpoints(t), idsOf([a[1], b[1], a[0], a[2]]));
  assert.equal(res.change, 0n);
  assert.equal(t.outputs.length, 1);
  // With A first, the tie between the 300s resolves the other way round.
  assert.deepEqual(outpoints(verifyAll(hd([[A, a], [B, b]], 1380n, { fee: 20n }))), idsOf([a[1], a[0], a[2], b[1]]));
});

test('a coin listed twice is spent once', () => {
  const [c, d] = coins(KEY_A, [60000, 50000]);
  const again = structuredClone(c);
  again.outpoint.transactionId = again.outpoint.transactionId.toUpperCase();
  // Counted twice, c alone would seem to cover the payment.
  const res = hd([[A, [c, again, d]]], 100000n - FEE);
  assert.deepEqual(outpoints(verifyAll(res)), idsOf([c, d]));
  assert.throws(() => hd([[A, [c, again]]], 100000n - FEE), { message: MSG_SHORT });
});

test('change: above 1000 velk gets an output to the change key, at or below goes as fee', () => {
  for (const [change, outputs] of [[0n, 1], [1000n, 1], [1001n, 2], [50000n, 2]]) {
    const c = coin(KEY_B, 1000000);
    const res = hd([[B, [c]]], 1000000n - FEE - change, { change: A });
    const t = verifyAll(res);
    assert.equal(res.change, change);
    assert.equal(res.fee, FEE);
    assert.equal(t.outputs.length, outputs, `change ${change}`);
    assert.deepEqual(t.outputs[0], {
      amount: 1000000n - FEE - change,
      scriptPublicKey: { version: 0, scriptPublicKey: hex(p2pk(xonly(TO_KEY))) },
    });
    if (outputs === 2) {
      assert.deepEqual(t.outputs[1], {
        amount: change,
        scriptPublicKey: { version: 0, scriptPublicKey: hex(p2pk(xonly(KEY_A))) },
      });
    }
  }
});

test('many tiny coins: 800 inputs at most, and the message says why', () => {
  const tiny = (n) => coins(KEY_A, Array(n).fill(100));
  const cases = [
    [1000, 70000n, MSG_TINY], // 800 largest give 80000 < 90000
    [900, 95000n, MSG_TINY], // 800 taken, even though all 900 would not cover it either
    [300, 70000n, MSG_SHORT],
    [1000, 200000n, MSG_TINY],
  ];
  for (const [n, amount, message] of cases) {
    assert.throws(() => hd([[A, tiny(n)]], amount), { message }, `${n} coins, ${amount}`);
  }
  // Immature coins are not counted towards the 800.
  const young = coins(KEY_A, Array(900).fill(100), Number(DAA));
  assert.throws(() => hd([[A, [...tiny(300), ...young]]], 70000n), { message: MSG_SHORT });
});

test('exactly 800 inputs is allowed', () => {
  const res = hd([[A, coins(KEY_A, Array(900).fill(100))]], 80000n - FEE);
  const t = verifyAll(res);
  assert.equal(t.inputs.length, 800);
  assert.equal(res.change, 0n);
});

test('single-key form: one key, list order, no input limit, one shortfall message', () => {
  const list = coins(KEY_B, Array(1000).fill(100));
  assert.throws(() => buildSendTx(KEY_B, TO, 200000n, FEE, list, DAA), { message: MSG_SHORT });
  const res = buildSendTx(KEY_B, TO, 90100n - FEE, FEE, list, DAA); // 901 coins of 100
  const t = verifyAll(res);
  assert.equal(t.inputs.length, 901);
  assert.deepEqual(outpoints(t), idsOf(list.slice(0, 901)));
  assert.equal(t.outputs.length, 1);
  const withChange = buildSendTx(KEY_B, TO, 5000n, FEE, [coin(KEY_B, 1000000)], DAA);
  const t2 = verifyAll(withChange);
  assert.equal(t2.outputs[1].scriptPublicKey.scriptPublicKey, hex(p2pk(xonly(KEY_B))));
  assert.equal(withChange.change, 1000000n - 5000n - FEE);
});

test('recipient must be a standard ovrel address', () => {
  const payload = xonly(TO_KEY);
  const c = coin(KEY_A, 1000000);
  const cases = [
    [encodeAddress('other', payload, 0), MSG_RECIPIENT],
    [encodeAddress('ovrel', payload, 8), MSG_RECIPIENT],
    [encodeAddress('ovrel', new Uint8Array(33).fill(2), 0), MSG_RECIPIENT],
    [encodeAddress('ovrel', payload.subarray(0, 20), 0), MSG_RECIPIENT],
    [encodeAddress('ovrel:x', payload, 0), MSG_RECIPIENT],
    [TO.slice(0, -1) + (TO.endsWith('q') ? 'p' : 'q'), 'checksum failed'],
    [TO.replace('ovrel:', ''), 'no prefix'],
    [`${TO.slice(0, 10)}b${TO.slice(11)}`, 'bad char'],
  ];
  for (const [to, message] of cases) {
    const keys = new Map([[A, KEY_A]]);
    assert.throws(() => buildSendTxHD(keys, A, to, 1000n, FEE, new Map([[A, [c]]]), DAA), { message }, to);
    assert.throws(() => buildSendTx(KEY_A, to, 1000n, FEE, [c], DAA), { message }, to);
  }
  const upper = buildSendTxHD(new Map([[A, KEY_A]]), A, TO.toUpperCase(), 1000n, FEE, new Map([[A, [c]]]), DAA);
  assert.equal(verifyAll(upper).outputs[0].scriptPublicKey.scriptPublicKey, hex(p2pk(payload)));
  assert.deepEqual(decodeAddress(TO.toUpperCase()).payload, payload);
});

test('submit record: member order, exact digits above 2^53, ids and indexes as listed', () => {
  const big = 2n ** 60n + 7n; // not representable as a double
  const id = `AbCd${'ef'.repeat(30)}`;
  const c = coin(KEY_A, (big * 3n).toString(), String(OLD), {});
  c.outpoint.transactionId = id;
  c.outpoint.index = 4000000000;
  OWNER.set(`${id}:4000000000`, { coin: c, priv: KEY_A });
  const res = hd([[A, [c]]], big, { daa: DAA.toString() });
  verifyAll(res);
  const text = bjson(res.submit);
  const sig = res.submit.transaction.inputs[0].signatureScript;
  assert.match(sig, /^41[0-9a-f]{128}01$/);
  const want = '{"transaction":{"version":0,"inputs":[{"previousOutpoint":{"transactionId":"'
    + `${id}","index":4000000000},"signatureScript":"${sig}","sequence":0,"sigOpCount":1}],`
    + `"outputs":[{"amount":${big},"scriptPublicKey":{"version":0,"scriptPublicKey":"${hex(p2pk(xonly(TO_KEY)))}"}},`
    + `{"amount":${big * 2n - FEE},"scriptPublicKey":{"version":0,"scriptPublicKey":"${hex(p2pk(xonly(KEY_A)))}"}}],`
    + `"lockTime":0,"subnetworkId":"${'0'.repeat(40)}"},"allowOrphan":false}`;
  assert.equal(text, want);
  assert.ok(text.includes('"amount":1152921504606846983,'));
});

test('bjson writes BigInts with every digit and everything else as compact JSON', () => {
  const cases = [
    [2n ** 64n - 1n, '18446744073709551615'],
    [-(2n ** 70n), '-1180591620717411303424'],
    [{ b: 1, a: [1n, 'x"y', null, true], c: undefined, d: { e: 0n } }, '{"b":1,"a":[1,"x\\"y",null,true],"d":{"e":0}}'],
    [[undefined, () => 1], '[null,null]'],
    ['é\n', '"é\\n"'],
    [NaN, 'null'],
  ];
  for (const [value, want] of cases) assert.equal(bjson(value), want);
});

test('signing the same transaction twice gives different scripts that both verify', () => {
  const list = coins(KEY_A, [70000, 60000]);
  const one = hd([[A, list]], 100000n);
  const two = hd([[A, list]], 100000n);
  verifyAll(one);
  verifyAll(two);
  const scripts = (r) => r.submit.transaction.inputs.map((i) => i.signatureScript);
  for (let i = 0; i < 2; i++) assert.notEqual(scripts(one)[i], scripts(two)[i]);
  const blank = (r) => bjson(r.submit).replace(/"41[0-9a-f]{128}01"/g, '""');
  assert.equal(blank(one), blank(two));
});

test('coin fields may be numbers, decimal text or BigInts, with the same result', () => {
  const forms = [
    { amount: 123456789, daa: OLD, index: 2, version: 0 },
    { amount: '123456789', daa: String(OLD), index: '2', version: '0' },
    { amount: 123456789n, daa: BigInt(OLD), index: 2n, version: undefined },
  ];
  const built = forms.map(({ amount, daa, index, version }) => {
    const c = coin(KEY_A, amount, daa);
    OWNER.delete(`${c.outpoint.transactionId}:${c.outpoint.index}`);
    c.outpoint.transactionId = 'ab'.repeat(32);
    c.outpoint.index = index;
    if (version === undefined) delete c.utxoEntry.scriptPublicKey.version;
    else c.utxoEntry.scriptPublicKey.version = version;
    OWNER.set(`${'ab'.repeat(32)}:2`, { coin: { ...c, outpoint: { ...c.outpoint, index: 2 } }, priv: KEY_A });
    return hd([[A, [c]]], 100000000n);
  });
  const blank = (r) => bjson(r.submit).replace(/"41[0-9a-f]{128}01"/g, '""');
  for (const r of built) {
    verifyAll(r);
    assert.equal(blank(r), blank(built[0]));
  }
});

test('malformed coins and arguments are refused with a clear error', () => {
  const fine = () => coin(KEY_A, 1000000);
  const broken = {
    'fractional amount': (c) => { c.utxoEntry.amount = '1.5'; },
    'negative amount': (c) => { c.utxoEntry.amount = -5; },
    'amount past 2^53 as a number': (c) => { c.utxoEntry.amount = 2 ** 60; },
    'amount past 2^64': (c) => { c.utxoEntry.amount = (2n ** 64n).toString(); },
    'missing amount': (c) => { delete c.utxoEntry.amount; },
    'missing DAA score': (c) => { delete c.utxoEntry.blockDaaScore; },
    'short id': (c) => { c.outpoint.transactionId = 'ab'; },
    'non-hex id': (c) => { c.outpoint.transactionId = 'zz'.repeat(32); },
    'index past 32 bits': (c) => { c.outpoint.index = 2 ** 32; },
    'odd script hex': (c) => { c.utxoEntry.scriptPublicKey.scriptPublicKey += 'a'; },
    'no entry': (c) => { delete c.utxoEntry; },
  };
  for (const [name, breakIt] of Object.entries(broken)) {
    const c = fine();
    breakIt(c);
    assert.throws(() => hd([[A, [c]]], 1000n), /^Error: The explorer listed a coin with a bad /, name);
  }
  const keys = new Map([[A, KEY_A]]);
  const c = fine();
  assert.throws(() => buildSendTxHD(keys, B, TO, 1000n, FEE, new Map([[A, [c]]]), DAA), /change address/);
  assert.throws(() => buildSendTxHD(keys, A, TO, 1000n, FEE, new Map([[B, [fine()]]]), DAA), /No key/);
  assert.throws(() => buildSendTxHD({}, A, TO, 1000n, FEE, new Map(), DAA), TypeError);
  assert.throws(() => hd([[A, [c]]], 0n), { message: 'Amount must be at least 1 velk.' });
  assert.throws(() => hd([[A, [c]]], -1n), RangeError);
  assert.throws(() => hd([[A, [c]]], 1.5), RangeError);
  assert.throws(() => hd([[A, []]], 1000n), { message: MSG_SHORT });
});

test('the plan of a payment is what the signed payment spends', () => {
  const keys = new Map([[A, KEY_A], [B, KEY_B]]);
  // [coins of A, coins of B, amount, want {inputs, change, fee}]
  const table = [
    [[500000n], [], 100000n, { inputs: 1, change: 380000n, fee: FEE }],
    [[50000n, 70000n], [90000n], 150000n, { inputs: 3, change: 40000n, fee: FEE }],
    // 1000 velk of change is dust: it goes to the network, and the fee shown says so.
    [[60000n], [61000n], 100000n, { inputs: 2, change: 0n, fee: FEE + 1000n }],
    [[300000n, 1n], [200000n], 480000n, { inputs: 2, change: 0n, fee: FEE }],
  ];
  for (const [a, b, amount, want] of table) {
    const byAddr = new Map([[A, coins(KEY_A, a)], [B, coins(KEY_B, b)]]);
    const plan = planSendHD(keys, A, TO, amount, FEE, byAddr, DAA);
    const built = buildSendTxHD(keys, A, TO, amount, FEE, byAddr, DAA);
    const outs = built.submit.transaction.outputs;
    assert.equal(plan.inputs, built.submit.transaction.inputs.length);
    assert.equal(plan.amount, amount);
    assert.equal(plan.change, outs.length > 1 ? outs[1].amount : 0n);
    const spent = a.concat(b).sort((x, y) => (x > y ? -1 : 1)).slice(0, plan.inputs).reduce((x, y) => x + y, 0n);
    assert.equal(plan.amount + plan.fee + plan.change, spent, 'every velk spent is accounted for');
    assert.deepEqual({ inputs: plan.inputs, change: plan.change, fee: plan.fee }, want);
  }
  assert.throws(() => planSendHD(keys, A, TO, 10n ** 9n, FEE, new Map([[A, coins(KEY_A, [5n])]]), DAA),
    { message: MSG_SHORT });
});
