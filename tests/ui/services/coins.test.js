// How often the spendable figures read the wallet's coins while its figures keep changing, as
// they do twice a minute while the wallet is mined to: at once for a wallet not read before, then
// at most once a pause, the last change read when the pause ends; at once again after a refresh
// the user asked for; never while the page is hidden. A fake explorer counts the coin lists
// read, and the clock and the timers are the test's.
import '../helpers/local-settings.js';
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import * as account from '../../../ui/services/account.js';
import { io as explorerIo } from '../../../ui/services/explorer.js';
import {
  SPENDABLE_PAUSE_MS, coinsIo, followSpendable, onSpendable, spendableAtOnce,
} from '../../../ui/services/coins.js';
import { setPageShown } from '../../../ui/services/page-shown.js';

let clock = 1e12;
const timers = new Map();
let nextTimer = 1;
Object.assign(coinsIo, {
  now: () => clock,
  setTimeout: (fn, ms) => {
    const id = nextTimer++;
    timers.set(id, { at: clock + ms, fn });
    return id;
  },
  clearTimeout: (id) => timers.delete(id),
});

const coinLists = [];
explorerIo.base = 'http://127.0.0.1:9';
explorerIo.fetch = async (url) => {
  const path = new URL(url).pathname;
  if (path.endsWith('/utxos')) coinLists.push(decodeURIComponent(path.split('/')[2]));
  const body = path.endsWith('/utxos') ? [] : { virtualDaaScore: '100' };
  return { status: 200, text: async () => JSON.stringify(body) };
};

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
};

// Moves the clock on to `ms` from now, running each timer that falls due on the way.
async function pass(ms) {
  const end = clock + ms;
  for (;;) {
    const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
    if (!due) break;
    timers.delete(due[0]);
    clock = due[1].at;
    due[1].fn();
    await settle();
  }
  clock = end;
  await settle();
}

// A raw-key wallet stand-in: one address, whose coins are the ones read.
function openWallet(addr) {
  account.openPhrase('phrase');
  const acct = account.currentAccount();
  Object.assign(acct, { type: 'key', keys: [{ addr, chain: 0, index: 0, legacy: false }], funded: [] });
  return acct;
}

const announced = [];
onSpendable((acct, figures) => announced.push({ acct, figures }));
followSpendable();
after(() => account.closeAccount());

test('while figures change every half minute the coins are read once a pause, the last change included', async () => {
  const acct = openWallet('A');
  account.announce('figures');
  await settle();
  assert.deepEqual(coinLists, ['A'], 'a wallet not read before is read at once');
  assert.equal(announced.at(-1).acct, acct);

  // Twenty minutes of payment checks, each one changing the figures.
  for (let t = 0; t < 20 * 60; t += 30) {
    await pass(30000);
    account.announce('figures');
  }
  const pauses = (20 * 60 * 1000) / SPENDABLE_PAUSE_MS;
  assert.equal(coinLists.length, 1 + pauses, 'one read a pause, none between');
  await pass(SPENDABLE_PAUSE_MS);
  assert.equal(coinLists.length, 2 + pauses, 'the last change is read when its pause ends');
  await pass(4 * SPENDABLE_PAUSE_MS);
  assert.equal(coinLists.length, 2 + pauses, 'no change, no read');

  // After a quiet spell the next change reads at once; a refresh the user asked for reads at
  // once, pause or not.
  account.announce('figures');
  await settle();
  assert.equal(coinLists.length, 3 + pauses);
  spendableAtOnce();
  account.announce('figures');
  await settle();
  assert.equal(coinLists.length, 4 + pauses);
});

test('a hidden page reads no coins; it reads once when it shows, and a closed wallet is not read', async () => {
  openWallet('B');
  account.announce('figures');
  await settle();
  coinLists.length = 0;

  setPageShown(false);
  for (let t = 0; t < 15 * 60; t += 30) {
    await pass(30000);
    account.announce('figures');
  }
  await pass(SPENDABLE_PAUSE_MS);
  assert.deepEqual(coinLists, [], 'nobody sees the figures');
  setPageShown(true);
  await settle();
  assert.deepEqual(coinLists, ['B'], 'one read for everything missed');

  // A change waits for its pause; the wallet closes meanwhile; the next one is read at once.
  account.announce('figures');
  account.closeAccount();
  await pass(2 * SPENDABLE_PAUSE_MS);
  assert.deepEqual(coinLists, ['B']);
  openWallet('C');
  account.announce('figures');
  await settle();
  assert.deepEqual(coinLists, ['B', 'C']);
});
