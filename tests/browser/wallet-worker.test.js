// The wallet worker in a real browser, under the desktop shell's content security policy: what it
// signs and derives must be exactly what the page's own wallet core gives for the same input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness } from './harness.js';

const ctx = useHarness();
const log = (step) => process.stderr.write(`  · ${step}\n`);
const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';

// Runs in the page: the same payment built by the page's core and by the worker, both with a
// fixed auxiliary randomness, from coins of three addresses.
async function bothWays({ amount, coinsPerAddr }) {
  const core = await import('./core/wallet.js');
  const worker = await import('./services/wallet-client.js');
  const key = (n) => core.unhex(n.toString(16).padStart(64, '0'));
  const privs = [key(0xa1), key(0xb2), key(0xc3)];
  const addrs = privs.map(core.addrFromPriv);
  const keyByAddr = new Map(addrs.map((a, i) => [a, privs[i]]));
  const utxosByAddr = new Map();
  let serial = 0;
  for (const [i, a] of addrs.entries()) {
    const list = [];
    for (let j = 0; j < coinsPerAddr; j++) {
      serial++;
      list.push({
        outpoint: { transactionId: `e${serial.toString(16).padStart(63, '0')}`, index: serial % 5 },
        utxoEntry: {
          amount: BigInt(100000 + 1000 * j + i),
          blockDaaScore: 500,
          scriptPublicKey: { scriptPublicKey: core.hex(core.p2pk(core.xonly(privs[i]))), version: 0 },
        },
      });
    }
    utxosByAddr.set(a, list);
  }
  const to = core.addrFromPriv(key(0x70));
  const auxRand = new Uint8Array(32).fill(7);
  const args = [keyByAddr, addrs[0], to, BigInt(amount), 20000n, utxosByAddr, 100000n];
  const settle = (p) => p.then((v) => ({ value: core.bjson(v) }), (e) => ({ error: e.message }));
  const progress = [];
  const page = await settle(Promise.resolve().then(() => core.buildSendTxHD(...args, { auxRand })));
  const inWorker = await settle(worker.signPayment(...args, { auxRand, onProgress: (d, t) => progress.push([d, t]) }));
  return { page, inWorker, progress, ran: await worker.workerReady() };
}

test('a payment signed in the worker is byte for byte the one the page signs, with progress per input', async () => {
  const p = await ctx.h.open({});
  log("payment of 60 inputs (all the coins it can use), signed on the page and in the worker");
  const r = await p.page.evaluate(bothWays, { amount: 6_550_000, coinsPerAddr: 20 });
  assert.equal(r.ran, true, 'the worker itself answered, not the page fallback');
  assert.ok(r.page.value, r.page.error);
  assert.equal(r.inWorker.value, r.page.value);
  const inputs = JSON.parse(r.page.value).submit.transaction.inputs.length;
  assert.equal(inputs, 60);
  assert.deepEqual(r.progress.at(-1), [60, 60]);
  assert.deepEqual(r.progress.map(([d]) => d), Array.from({ length: 60 }, (_, i) => i + 1));
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('the worker refuses a payment with the core\'s own message', async () => {
  const p = await ctx.h.open({});
  const r = await p.page.evaluate(bothWays, { amount: 900_000_000, coinsPerAddr: 2 });
  assert.equal(r.page.error, 'Insufficient mature balance.');
  assert.deepEqual(r.inWorker, r.page);
  await p.close();
});

test('keys derived in the worker equal the page\'s, for both schemes and chains', async () => {
  const p = await ctx.h.open({});
  const r = await p.page.evaluate(async (phrase) => {
    const core = await import('./core/wallet.js');
    const worker = await import('./services/wallet-client.js');
    const out = [];
    for (const [legacy, chain, start] of [[false, 0, 0], [false, 1, 24], [true, 0, 48], [true, 1, 0]]) {
      const mine = (legacy ? core.deriveRangeLegacy : core.deriveRange)(phrase, chain, start, 3);
      const theirs = await worker.deriveBatch(legacy, phrase, chain, start, 3);
      const flat = (rs) => rs.map((k) => [k.chain, k.index, core.hex(k.priv), k.addr, k.legacy].join(' '));
      out.push([flat(mine), flat(theirs), theirs[0].priv instanceof Uint8Array]);
    }
    return out;
  }, PHRASE);
  for (const [mine, theirs, bytes] of r) {
    assert.deepEqual(theirs, mine);
    assert.equal(bytes, true);
  }
  await p.close();
});
