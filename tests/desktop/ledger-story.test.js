// A solo miner's ledger against the local test network (build/ovrel-devnet, one reward coin per
// block, blocks every 10 ms): the wallet's own services and core, as the Wallet screen drives
// them, with the devnet's ledger checking every signature. More than 800 reward coins arrive;
// the whole history, exported as CSV, adds up to the balance and names every coin a mining
// reward; a payment that needs more than 800 of them is refused; the small coins merge in
// payments of at most 800 inputs; afterwards the same payment goes through.
import '../ui/helpers/local-settings.js';
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { useFolders, log, waitUntil } from './harness.js';
import { startDevnet } from '../fixtures/devnet/start-devnet.js';
import { addrFromPriv, unhex } from '../../ui/core/wallet.js';
import { io as explorerIo, getBalance, getUtxos, getDag } from '../../ui/services/explorer.js';
import { closeAccount, setSingleKey } from '../../ui/services/account.js';
import { mergeSmallCoins, planPayment, sendPayment } from '../../ui/services/payments.js';
import { wholeHistory, exportIo } from '../../ui/services/history-export.js';
import { historyCsv } from '../../ui/core/history-csv.js';
import { parseOvl } from '../../ui/core/amount.js';
import { coinFigures, walletCoins } from '../../ui/core/coins.js';
import { FEE_VELK } from '../../ui/core/constants.js';

const KEY = unhex('5a1e'.padStart(64, '0'));
const ME = addrFromPriv(KEY);
const OTHER = addrFromPriv(unhex('0be'.padStart(64, '0')));
const COINS = 860;
const chainDir = join(useFolders().base, 'chain');
let devnet;
let miner;

const until = (what, pred, timeout = 120000) => waitUntil(what, pred, { timeout, interval: 200 });

// The stand-in miner's report, so the devnet pays this wallet's address; it stays a miner while
// it reports within three seconds.
const report = () => fetch(`${devnet.explorer}/devnet/miners`, {
  method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ id: 'story', address: ME, hashrate: 1000 }),
});

before(async () => {
  devnet = await startDevnet({ dataDir: chainDir, blockMs: 10 });
  explorerIo.base = devnet.explorer;
  exportIo.sleep = async () => {};
});

after(async () => {
  clearInterval(miner);
  closeAccount();
  await devnet?.stop();
});

const matureCoins = async () => {
  const dag = await getDag();
  return walletCoins(new Map([[ME, await getUtxos(ME)]]), dag.virtualDaaScore).filter((c) => c.mature);
};

test('more than 800 reward coins: exported, merged in payments of at most 800, then spent', async () => {
  setSingleKey(KEY);
  log(`mining ${COINS} blocks to the wallet`);
  await report();
  miner = setInterval(() => { report().catch(() => {}); }, 1000);
  await until('the reward coins', async () => (await getUtxos(ME)).length >= COINS);
  clearInterval(miner);
  await until('every coin mature', async () => {
    const all = await getUtxos(ME);
    return (await matureCoins()).length === all.length && all;
  });
  const coins = await matureCoins();
  const balance = await getBalance(ME);
  assert.ok(coins.length > 800, `${coins.length} coins`);

  log('the whole history as CSV adds up to the balance, every row a mining reward');
  const txs = await wholeHistory([ME]);
  const csv = historyCsv(txs, new Set([ME]), new Map()).trim().split('\r\n').slice(1).map((l) => l.split(','));
  assert.equal(csv.length, coins.length);
  const sum = csv.reduce((s, r) => s + (r[2] === 'Sent' ? -1n : 1n) * parseOvl(r[3]), 0n);
  assert.equal(sum, balance);
  assert.ok(csv.every((r) => r[6] === 'Mining reward' && r[7] === ME));

  log('a payment that needs more than 800 of the coins is refused');
  const figures = coinFigures(coins);
  const big = figures.sendMax + 5000000000n; // more than the 800 largest can pay
  assert.ok(big + FEE_VELK <= figures.mature);
  await assert.rejects(planPayment({ type: 'key', keys: [{ addr: ME }], keyByAddr: new Map([[ME, KEY]]), primaryAddr: ME }, OTHER, big),
    /many tiny coins/);

  log('merge the small coins, each batch reviewed, the network checking every signature');
  const reviewed = [];
  const merged = await mergeSmallCoins((await import('../../ui/services/account.js')).readyAccount(), {
    review: async (b) => { reviewed.push(b); return true; },
  });
  assert.equal(merged.stopped, null, merged.why);
  assert.deepEqual(reviewed.map((b) => b.inputs), [800, coins.length - 800]);
  assert.equal(merged.sent.length, 2);
  await until('the merged coins mature', async () => {
    const m = await matureCoins();
    return m.length === 2 && m;
  });
  assert.equal(await getBalance(ME), balance - 2n * FEE_VELK);

  log('the payment that needed more than 800 coins now goes through');
  const paid = await sendPayment(OTHER, big, { review: async (plan) => plan.inputs <= 2 });
  assert.equal(paid.status, 'sent', paid.why);
  await until('the payment in a block', async () => (await getBalance(OTHER)) === big);
});
