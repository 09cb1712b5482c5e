// Where the page learns what the desktop is told: the wallet's look at its newest history page,
// and the mining service's status poll, which runs without the Mining screen ever being drawn. A fake bridge answers the native commands and records the
// notifications; a fake explorer serves the wallet's history.
import '../helpers/local-settings.js';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { fakeBridge } from '../helpers/fake-bridge.js';

let mining = null;
const bridge = fakeBridge({ settings: { API: 'http://127.0.0.1:9', EXPLORER: 'http://127.0.0.1:9' } });
const { calls } = bridge;
bridge.answers.notify = 'sent';
bridge.answers.mining_status = () => Promise.resolve(mining);

const { closeAccount, setSingleKey } = await import('../../../ui/services/account.js');
const { io: explorerIo } = await import('../../../ui/services/explorer.js');
const { addrFromPriv } = await import('../../../ui/core/wallet.js');
const { checkPayments } = await import('../../../ui/services/incoming.js');
const { startMiningPoll: pollMine } = await import('../../../ui/services/mining.js');
const { soloStop } = await import('../../../ui/screens/mining/screen.js');

const sent = () => calls.filter((c) => c.name === 'notify').map((c) => `${c.args.kind}: ${c.args.title} | ${c.args.body}`);
const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
};

// The poll's interval is not wanted here: each test calls a tick itself.
const realSetInterval = globalThis.setInterval;
before(() => { globalThis.setInterval = () => 0; });
after(() => {
  globalThis.setInterval = realSetInterval;
  closeAccount();
});

test('a payment into the open wallet is told once, from the second look at its newest page on', async () => {
  const priv = new Uint8Array(32).fill(7);
  const addr = addrFromPriv(priv);
  const other = addrFromPriv(new Uint8Array(32).fill(8));
  let history = [{ transaction_id: 'a1', outputs: [{ script_public_key_address: addr, amount: 5 }], inputs: [] }];
  explorerIo.base = 'http://127.0.0.1:9';
  explorerIo.fetch = async (url) => {
    const path = new URL(url).pathname;
    const body = path.endsWith('/full-transactions') ? JSON.stringify(history) : '{"balance":0}';
    return { status: 200, text: async () => body };
  };
  setSingleKey(priv);
  calls.length = 0;

  assert.equal(await checkPayments(), 0, 'the first page is what was there');
  history = [
    // 2.5 OVL paid in by someone; a block's reward; the change of a payment sent to someone else.
    {
      transaction_id: 'b2',
      outputs: [{ script_public_key_address: addr, amount: 250000000 }],
      inputs: [{ previous_outpoint_address: other, previous_outpoint_amount: 250020000 }],
    },
    { transaction_id: 'r9', outputs: [{ script_public_key_address: addr, amount: 5000000000 }], inputs: [] },
    {
      transaction_id: 'c3',
      outputs: [{ script_public_key_address: other, amount: 100 }, { script_public_key_address: addr, amount: 50 }],
      inputs: [{ previous_outpoint_address: addr, previous_outpoint_amount: 20170 }],
    },
    ...history,
  ];
  assert.equal(await checkPayments(), 2);
  assert.equal(await checkPayments(), 0, 'not twice');
  await settle();
  assert.deepEqual(sent(), [
    'payment: Mining reward | +50 OVL mined into your wallet.',
    'payment: Payment received | +2.5 OVL arrived in your wallet.',
  ], 'a reward is no payment, and told apart');

  // A failed look changes nothing and tells nothing.
  explorerIo.fetch = async () => { throw new TypeError('Failed to fetch'); };
  assert.equal(await checkPayments(), 0);
  closeAccount();
  assert.equal(await checkPayments(), 0, 'no wallet open, nothing looked at');
});

test('the mining poll tells of blocks found and of programs that ended by themselves', async () => {
  const status = (running, blocks = 0) => ({
    blocks, hashrate: '1 GH/s', workers: 0, miner: running.miner || running.pool, stratum: running.stratum,
    sources: {
      miner: { running: running.miner }, stratum: { running: running.stratum }, pool: { running: running.pool },
    },
  });
  const steps = [
    [status({ miner: true, stratum: true, pool: false }, 2), []],
    [status({ miner: true, stratum: true, pool: false }, 3), ['block: Block found | The ASIC bridge found a block. Blocks found: 3.']],
    [status({ miner: false, stratum: true, pool: false }, 3), ['ended: Solo miner stopped | The solo miner ended without being stopped.']],
  ];
  for (const [rec, want] of steps) {
    calls.length = 0;
    mining = rec;
    await pollMine();
    await settle();
    assert.deepEqual(sent(), want, JSON.stringify(rec));
  }

  // The user's own stop is no news.
  mining = status({ miner: true, stratum: true, pool: false }, 3);
  await pollMine();
  calls.length = 0;
  await soloStop();
  mining = status({ miner: false, stratum: true, pool: false }, 3);
  await pollMine();
  await settle();
  assert.deepEqual(sent(), []);
});
