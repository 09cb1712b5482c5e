// The wallet worker on the app's own origin, under the policy the shell sends: it must start
// there (not fall back to the page) and give the page's own results.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, log } from './harness.js';

const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';

test('the wallet worker starts on ovrel://app and derives and signs as the page does', async () => {
  log('launch');
  const app = await launchApp();
  try {
    log('ask the worker, then the page, for the same keys and the same payment');
    const r = await app.run(`
      const core = await import('./core/wallet.js');
      const worker = await import('./services/wallet-client.js');
      const ready = await worker.workerReady();
      const flat = (rs) => rs.map((k) => k.addr + ' ' + core.hex(k.priv)).join();
      const keys = await worker.deriveBatch(true, a[0], 1, 24, 2);
      const priv = core.unhex('0a'.repeat(32));
      const addr = core.addrFromPriv(priv);
      const coins = [1, 2, 3].map((n) => ({
        outpoint: { transactionId: String(n).padStart(64, '0'), index: n },
        utxoEntry: { amount: 50000n * BigInt(n), blockDaaScore: 10n,
          scriptPublicKey: { scriptPublicKey: core.hex(core.p2pk(core.xonly(priv))), version: 0 } },
      }));
      const args = [new Map([[addr, priv]]), addr, addr, 250000n, 20000n, new Map([[addr, coins]]), 5000n];
      const auxRand = new Uint8Array(32).fill(1);
      const signed = await worker.signPayment(...args, { auxRand });
      return {
        ready,
        keys: flat(keys) === flat(core.deriveRangeLegacy(a[0], 1, 24, 2)),
        signed: core.bjson(signed) === core.bjson(core.buildSendTxHD(...args, { auxRand })),
      };`, PHRASE);
    assert.deepEqual(r, { value: { ready: true, keys: true, signed: true } });
  } finally {
    await app.close();
  }
});
