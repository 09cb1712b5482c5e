// A phrase wallet that receives while the app sits in the background: each new transaction on
// the newest history page is answered by the balance lookups of the wallet's addresses it
// touched, folded into the account; a full rescan comes only when the last one is 10 minutes old.
// A fake ledger answers the lookups and counts them; the clock is the test's.
import '../helpers/local-settings.js';
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';

globalThis.ovrel = Object.freeze({
  invoke: (name) => (name === 'notify' ? Promise.resolve('sent') : Promise.reject(`Command ${name} not found`)),
  settings: Object.freeze({ API: 'http://127.0.0.1:9', EXPLORER: 'http://127.0.0.1:9' }),
});

const account = await import('../../../ui/services/account.js');
const { io: explorerIo } = await import('../../../ui/services/explorer.js');
const { RESCAN_MS, checkPayments, firstPageListed } = await import('../../../ui/services/incoming.js');
const { wireWallet } = await import('../../../ui/screens/wallet/screen.js');

const realSetInterval = globalThis.setInterval;
globalThis.setInterval = () => 0;
after(() => {
  globalThis.setInterval = realSetInterval;
  account.closeAccount();
  delete globalThis.document;
});

// Addresses are names here: the account never reads them as anything else.
const addrOf = (legacy, chain, index) => `${legacy ? 'L' : 'S'}${chain}:${index}`;
const ledger = new Map([['S0:0', 1000n], ['S1:3', 40n]]);
const lookups = [];
let clock = 1e12;
Object.assign(account.scanIo, {
  deriveRange: (_p, chain, start, count) => Array.from({ length: count }, (_, i) => ({
    chain, index: start + i, priv: new Uint8Array(32), addr: addrOf(false, chain, start + i), legacy: false })),
  deriveRangeLegacy: (_p, chain, start, count) => Array.from({ length: count }, (_, i) => ({
    chain, index: start + i, priv: new Uint8Array(32), addr: addrOf(true, chain, start + i), legacy: true })),
  getBalanceRetry: async (addr) => {
    lookups.push(addr);
    return ledger.get(addr) ?? 0n;
  },
  sleep: async () => {},
  now: () => clock,
});

let history = [];
explorerIo.base = 'http://127.0.0.1:9';
explorerIo.fetch = async (url) => {
  assert.match(new URL(url).pathname, /\/full-transactions$/, 'balances go through the counted lookups');
  return { status: 200, text: async () => JSON.stringify(history) };
};

const pays = (id, ...outs) => ({ transaction_id: id, inputs: [],
  outputs: outs.map(([addr, amount]) => ({ script_public_key_address: addr, amount })) });
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
};

test('a new transaction refreshes only the addresses it touched; a rescan comes 10 minutes after the last', async () => {
  wireWallet();
  const doc = fakeDocument(['w-bal', 'w-scanwarn', 'w-addrcount', 'w-avail']);
  globalThis.document = doc;
  account.openPhrase('test phrase');
  assert.equal(await account.scanAccount(), true);
  const opening = lookups.length;
  assert.ok(opening >= 480, 'the opening scan');
  assert.equal(await account.refreshAccount(), true, 'the refresh that shows the wallet takes the opening scan');
  assert.equal(lookups.length, opening);
  assert.equal(account.currentAccount().total, 1040n);
  const scanned = account.currentAccount().keys.length;

  history = [pays('a0', ['S0:0', 1000])];
  lookups.length = 0;
  assert.equal(await checkPayments(), 0, 'the first page is what was there');
  await settle();
  assert.deepEqual(lookups, []);

  // A reward to the primary address and a payment that also reaches a change address; a
  // transaction to someone else's address changes nothing of ours.
  ledger.set('S0:0', 1500n);
  ledger.set('S1:3', 90n);
  history = [pays('b1', ['S0:0', 500]), pays('c2', ['S1:3', 50], ['other', 7]), pays('d3', ['other', 9]), ...history];
  clock += 60000;
  assert.equal(await checkPayments(), 2);
  await settle();
  assert.deepEqual(lookups.sort(), ['S0:0', 'S1:3'], 'one lookup per address touched, no rescan');
  assert.equal(account.currentAccount().total, 1590n);
  assert.equal(account.currentAccount().keys.length, scanned);
  assert.deepEqual(account.currentAccount().funded.map((r) => r.addr), ['S0:0', 'S1:3']);
  assert.equal(doc.els.get('w-bal').textContent, '0.0000159', 'the card shows the folded figure');

  // The same page again: nothing new, nothing looked up.
  lookups.length = 0;
  assert.equal(await checkPayments(), 0);
  await settle();
  assert.deepEqual(lookups, []);

  // Ten minutes after the opening scan, news brings a full rescan, which finds funds that came
  // to an address no listed transaction named.
  ledger.set('S0:7', 5n);
  ledger.set('S0:0', 2000n);
  history = [pays('e4', ['S0:0', 500]), ...history];
  clock += RESCAN_MS - 60000;
  await checkPayments();
  await settle();
  assert.equal(lookups.length, opening, 'a full rescan');
  assert.equal(account.currentAccount().total, 2095n);

  // Right after it, news is answered by its lookups again.
  lookups.length = 0;
  ledger.set('S0:0', 2500n);
  history = [pays('f5', ['S0:0', 500]), ...history];
  clock += 15000;
  await checkPayments();
  await settle();
  assert.deepEqual(lookups, ['S0:0']);
  assert.equal(account.currentAccount().total, 2595n);

  // The history card reading the newest page first (a payment still pending, say) does the
  // same: the news it takes from the check still reaches the balance.
  lookups.length = 0;
  ledger.set('S1:3', 100n);
  history = [pays('g6', ['S1:3', 10]), ...history];
  // As the explorer service hands a page over: amounts as BigInt.
  const page = history.map((tx) => ({ ...tx, outputs: tx.outputs.map((o) => ({ ...o, amount: BigInt(o.amount) })) }));
  assert.deepEqual(firstPageListed(account.currentAccount(), page), { told: 1, listed: ['g6'] });
  await settle();
  assert.deepEqual(lookups, ['S1:3']);
  assert.equal(account.currentAccount().total, 2605n);
  lookups.length = 0;
  assert.equal(await checkPayments(), 0, 'told once');
  await settle();
  assert.deepEqual(lookups, []);
});
