// How the account's scans share work: one scan for refreshes asked together, the opening scan's
// result for the refresh that shows the wallet, the next batch derived while the current one is
// looked up, and the progress a balance card can draw. Against a fake ledger with a clock that
// does not wait.
import '../helpers/local-settings.js';
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  scanIo, scanAccount, refreshAccount, openPhrase, closeAccount, onScanProgress, SCAN_BATCH,
} from '../../../ui/services/account.js';
import * as account from '../../../ui/services/account.js';

const realScanIo = { ...scanIo };
const name = (legacy, chain, index) => `${legacy ? 'L' : 'S'}${chain}-${index}`;

// Every derive and lookup in the order they happen; lookups answer after a turn of the event
// loop, so a derive that overlaps them shows up between a batch's lookups and their answers.
function fakeLedger(balances = {}) {
  const events = [];
  const derive = (legacy) => (phrase, chain, start, count) => {
    events.push(`derive ${name(legacy, chain, start)}`);
    return Array.from({ length: count }, (_, i) => ({
      chain, index: start + i, priv: new Uint8Array(32).fill(1), addr: name(legacy, chain, start + i), legacy,
    }));
  };
  scanIo.deriveRange = derive(false);
  scanIo.deriveRangeLegacy = derive(true);
  scanIo.getBalanceRetry = async (addr) => {
    events.push(`ask ${addr}`);
    await new Promise((r) => setImmediate(r));
    events.push(`answer ${addr}`);
    return BigInt(balances[addr] ?? 0);
  };
  scanIo.sleep = async () => {};
  return {
    events,
    lookups: () => events.filter((e) => e.startsWith('ask ')).length,
    derives: () => events.filter((e) => e.startsWith('derive ')),
  };
}

afterEach(() => {
  Object.assign(scanIo, realScanIo);
  closeAccount();
});

test('scans and refreshes asked for together share one scan and its result', async () => {
  const cases = [
    ['two scans', () => [scanAccount(), scanAccount()]],
    ['two refreshes', () => [refreshAccount(), refreshAccount()]],
    ['a refresh while the Refresh button scans', () => [scanAccount(() => {}), refreshAccount()]],
  ];
  for (const [what, start] of cases) {
    const ledger = fakeLedger({ 'S1-3': 70 });
    const acct = openPhrase('phrase');
    await scanAccount();
    const before = ledger.lookups();
    assert.equal(before, 504, 'funds at change index 3 carry that chain one batch further');
    const status = [];
    const both = start();
    both.push(scanAccount((t) => status.push(t))); // a third joins with its own status callback
    assert.deepEqual(await Promise.all(both), [true, true, true], what);
    assert.equal(ledger.lookups() - before, 504, what);
    assert.equal(acct.total, 70n, what);
    assert.equal(status.length, 21, what); // it joined before the first of the 21 batches
  }
  // Once a scan has ended, the next one scans again.
  const ledger = fakeLedger();
  openPhrase('phrase');
  await scanAccount();
  await scanAccount();
  assert.equal(ledger.lookups(), 960);
});

test('the refresh that shows a wallet just opened takes the opening scan; later refreshes rescan', async () => {
  const balances = { 'L0-200': 5 };
  const ledger = fakeLedger(balances);
  const acct = openPhrase('phrase');
  assert.equal(await scanAccount(), true);
  assert.equal(ledger.lookups(), 480);
  balances['L0-2'] = 9; // unseen until a rescan
  assert.equal(await refreshAccount(), true);
  assert.equal(ledger.lookups(), 480);
  assert.equal(acct.total, 0n);
  assert.equal(await refreshAccount(), true);
  assert.equal(ledger.lookups(), 480 + 504);
  assert.equal(acct.total, 9n);
});

test('the next batch is derived while the current one is looked up', async () => {
  const ledger = fakeLedger();
  openPhrase('phrase');
  await scanAccount();
  const at = (e) => ledger.events.indexOf(e);
  // Batch 24 of the receive chain is derived before batch 0's answers are in, and the change
  // chain's first batch before the last receive batch's answers.
  assert.ok(at('derive S0-24') < at('answer S0-0'));
  assert.ok(at('derive S1-0') < at('answer S0-96'));
  assert.ok(at('derive L0-0') < at('answer S1-96'));
  // No batch is derived that the scan would not reach: 20 for an empty wallet, each once.
  assert.equal(ledger.derives().length, 20);
  assert.equal(new Set(ledger.derives()).size, 20);
});

test('scan progress: rounds done of the rounds that can still come, then the end', async () => {
  const seen = [];
  onScanProgress((acct, p) => { if (acct === account.currentAccount()) seen.push(p && [p.done, p.of]); });
  fakeLedger();
  openPhrase('empty');
  await scanAccount();
  assert.deepEqual(seen, [...Array.from({ length: 20 }, (_, i) => [i + 1, 20]), null]);
  // Funds at change index 30 carry that chain on: the estimate grows, never shrinks below done.
  seen.length = 0;
  fakeLedger({ 'S1-30': 1 });
  openPhrase('funded');
  await scanAccount();
  assert.deepEqual(seen.slice(0, 6).map(([, of]) => of), [20, 20, 20, 20, 20, 20]);
  // Batch 24..47 of the change chain found the funds: that chain now needs 7 rounds, not 5.
  assert.equal(seen[6][1], 22);
  assert.deepEqual(seen.at(-2), [22, 22]);
  assert.equal(seen.at(-1), null);
  assert.ok(seen.slice(0, -1).every(([done, of]) => done <= of));
  assert.equal(SCAN_BATCH, 24);
});
