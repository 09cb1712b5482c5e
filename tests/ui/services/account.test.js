// The account scan against a fake ledger: how far each chain goes, which
// address becomes primary, failed lookups, kept derivations, and a scan whose
// account closes under it. Derivation is faked too (addresses named after
// scheme, chain and index) so the walk itself is what is tested.
import '../helpers/local-settings.js';
import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import {
  scanIo, scanAccount, openPhrase, setSingleKey, closeAccount, requireWallet, accountReady, summarise,
  SCAN_GAP, SCAN_MAX, SCAN_BATCH,
} from '../../../ui/services/account.js';
import * as account from '../../../ui/services/account.js';
import { io as explorerIo } from '../../../ui/services/explorer.js';
import { drawFigures } from '../../../ui/screens/wallet/balance.js';
import { addrFromPriv } from '../../../ui/core/wallet.js';
import { showNotices } from '../../../ui/screens/kit/notices.js';

// The page shows the account's notices as toasts and tab switches.
showNotices();

const realScanIo = { ...scanIo };
const realExplorerIo = { ...explorerIo };

const name = (legacy, chain, index) => `${legacy ? 'L' : 'S'}${chain}-${index}`;

// A ledger of { addressName: velk }; records every derive call, lookup and pause.
function fakeLedger(balances = {}, { onLookup } = {}) {
  const log = { derives: [], lookups: [], pauses: [], maxInFlight: 0 };
  let inFlight = 0;
  const derive = (legacy) => (phrase, chain, start, count) => {
    log.derives.push({ phrase, legacy, chain, start, count });
    return Array.from({ length: count }, (_, i) => ({
      chain, index: start + i, priv: new Uint8Array(32).fill(1), addr: name(legacy, chain, start + i), legacy,
    }));
  };
  scanIo.deriveRange = derive(false);
  scanIo.deriveRangeLegacy = derive(true);
  scanIo.getBalanceRetry = async (addr) => {
    log.lookups.push(addr);
    onLookup?.(addr, log.lookups.length);
    inFlight++;
    log.maxInFlight = Math.max(log.maxInFlight, inFlight);
    await null;
    inFlight--;
    const v = balances[addr];
    if (v instanceof Error) throw v;
    return BigInt(v ?? 0);
  };
  scanIo.sleep = async (ms) => { log.pauses.push(ms); };
  return log;
}

// The real retry chain over a scripted explorer: `ledger` answers balances,
// addresses in `net.failing` (or all, for '*') never answer; `net.calls`
// counts the requests per address.
function scriptedExplorer(ledger) {
  fakeLedger();
  scanIo.getBalanceRetry = realScanIo.getBalanceRetry;
  const net = { failing: new Set(), calls: new Map() };
  explorerIo.base = 'http://127.0.0.1:9';
  explorerIo.sleep = async () => {};
  explorerIo.setTimeout = () => 0;
  explorerIo.clearTimeout = () => {};
  explorerIo.fetch = async (url) => {
    const addr = decodeURIComponent(url.split('/')[4]);
    net.calls.set(addr, (net.calls.get(addr) ?? 0) + 1);
    if (net.failing.has('*') || net.failing.has(addr)) throw new TypeError('Failed to fetch');
    return { status: 200, text: async () => `{"balance":${ledger[addr] ?? 0}}` };
  };
  return net;
}

const indexesOn = (keys, legacy, chain) =>
  keys.filter((r) => r.legacy === legacy && r.chain === chain).map((r) => r.index);

afterEach(() => {
  Object.assign(scanIo, realScanIo);
  Object.assign(explorerIo, realExplorerIo);
  closeAccount();
});

describe('scan walk', () => {
  test('an empty wallet: 480 records in 20 batches, lookups concurrent per batch, paced', async () => {
    const log = fakeLedger();
    const status = [];
    openPhrase('phrase one');
    assert.equal(accountReady(), false);
    assert.equal(await scanAccount((t) => status.push(t)), true);
    const a = account.currentAccount();
    assert.equal(a.keys.length, 480);
    assert.equal(log.derives.length, 20);
    assert.ok(log.derives.every((d) => d.count === SCAN_BATCH && d.phrase === 'phrase one'));
    assert.deepEqual(log.derives.slice(0, 6).map((d) => [d.legacy, d.chain, d.start]),
      [[false, 0, 0], [false, 0, 24], [false, 0, 48], [false, 0, 72], [false, 0, 96], [false, 1, 0]]);
    assert.deepEqual(log.pauses, Array(20).fill(90));
    assert.equal(log.maxInFlight, 24);
    assert.equal(status.length, 20);
    assert.deepEqual([status[0], status[5], status[10], status[19]],
      ['scanning receive #0…', 'scanning change #0…', 'scanning legacy receive #0…', 'scanning legacy change #96…']);
    assert.deepEqual(a.funded, []);
    assert.equal(a.total, 0n);
    assert.equal(a.primaryAddr, 'S0-0');
    assert.equal(a.keyByAddr.size, 480);
    assert.ok(a.keys.every((r) => r.balance === 0n));
    assert.equal(accountReady(), true);
  });

  test('how far a chain goes', async () => {
    const cases = [
      // funded indexes on the standard receive chain → indexes scanned there
      { funded: [119], scanned: 240, found: [119], note: 'index 119 found, chain goes on to a batch boundary' },
      { funded: [120], scanned: 120, found: [], note: 'index 120 never reached' },
      { funded: [100, 200, 300, 407], scanned: 408, found: [100, 200, 300, 407], note: 'index 407 is the last one' },
      { funded: [5, 130], scanned: 264, found: [5, 130], note: '120 empty after the last funded one' },
    ];
    for (const c of cases) {
      const balances = Object.fromEntries(c.funded.map((i) => [name(false, 0, i), 1000]));
      const log = fakeLedger(balances);
      openPhrase('phrase');
      await scanAccount();
      const a = account.currentAccount();
      const std0 = indexesOn(a.keys, false, 0);
      assert.equal(std0.length, c.scanned, c.note);
      assert.deepEqual(std0, [...Array(c.scanned).keys()], c.note);
      assert.deepEqual(a.funded.map((r) => r.index), c.found, c.note);
      assert.ok(!log.lookups.includes(name(false, 0, 408)), c.note);
      assert.ok(log.derives.every((d) => d.start < SCAN_MAX && d.start + d.count <= 408), c.note);
      // The other three chains are empty: 120 each.
      assert.equal(a.keys.length, c.scanned + 3 * SCAN_GAP, c.note);
      assert.equal(a.total, 1000n * BigInt(c.found.length), c.note);
    }
  });

  test('the primary address', async () => {
    // ledger → primary address, funded records in scan order
    const cases = [
      [{}, 'S0-0', []],
      [{ 'S1-7': 5 }, 'S0-0', ['S1-7']],
      [{ 'L1-5': 70 }, 'L0-0', ['L1-5']],
      [{ 'L0-2': 2, 'S0-3': 1 }, 'L0-0', ['S0-3', 'L0-2']],
    ];
    for (const [balances, primary, funded] of cases) {
      fakeLedger(balances);
      openPhrase('phrase');
      await scanAccount();
      assert.equal(account.currentAccount().primaryAddr, primary, JSON.stringify(balances));
      assert.deepEqual(account.currentAccount().funded.map((r) => r.addr), funded);
    }
  });

  test('amounts beyond 2^53 add up exactly', () => {
    const big = 2n ** 63n;
    const rec = (addr, legacy, chain, index, balance) => ({ addr, legacy, chain, index, priv: new Uint8Array(32), balance });
    const s = summarise([rec('S0-0', false, 0, 0, big), rec('S0-1', false, 0, 1, big + 1n), rec('L0-0', true, 0, 0, 0n)]);
    assert.equal(s.total, 2n ** 64n + 1n);
    assert.equal(s.primaryAddr, 'S0-0');
  });
});

describe('lookups that fail', () => {
  test('a lookup failing after all its retries counts as empty; the scan goes on', async () => {
    // The real retry chain over a scripted network: one address always fails,
    // another holds funds, every other answers 0.
    const failing = name(false, 0, 3);
    const funded = name(false, 0, 4);
    const net = scriptedExplorer({ [funded]: 42 });
    net.failing = new Set([failing]);
    const calls = net.calls;
    openPhrase('phrase');
    assert.equal(await scanAccount(), true);
    const a = account.currentAccount();
    // 6 balance calls of 3 tries each before giving up.
    assert.equal(calls.get(failing), 18);
    assert.equal(calls.get(funded), 1);
    assert.equal(a.keys.find((r) => r.addr === failing).balance, 0n);
    assert.deepEqual(a.funded.map((r) => r.addr), [funded]);
    // Funds at index 4 carry the receive chain one batch further.
    assert.equal(a.keys.length, 480 + SCAN_BATCH);
  });

  test('an unreachable service: every address empty, total 0, the scan still ends', async () => {
    fakeLedger(new Proxy({}, { get: () => new Error('HTTP 503') }));
    openPhrase('phrase');
    assert.equal(await scanAccount(), true);
    assert.equal(account.currentAccount().keys.length, 480);
    assert.equal(account.currentAccount().total, 0n);
  });
});

describe('incomplete scans', () => {
  const WARN_IDS = ['w-bal', 'w-addrcount', 'w-avail', 'w-scanwarn'];
  const warning = (n) => `Balance may be incomplete: the explorer could not be reached for ${n} address${n === 1 ? '' : 'es'}.`;

  for (const c of [
    // what fails on the rescan → addresses that went unanswered
    { what: 'every lookup', failing: ['*'], missed: 480 },
    { what: 'some lookups, the funded one among them', failing: ['L1-5', 'S0-3', 'L0-0'], missed: 3 },
  ]) {
    test(`a rescan that fails ${c.what} keeps the earlier result and says so`, async () => {
      const net = scriptedExplorer({ 'L1-5': 70 });
      const acct = openPhrase('phrase');
      assert.equal(await scanAccount(), true);
      assert.equal(acct.primaryAddr, 'L0-0');
      assert.equal(acct.missed, 0);
      const before = { keys: acct.keys, funded: acct.funded, keyByAddr: acct.keyByAddr };

      net.failing = new Set(c.failing);
      assert.equal(await scanAccount(), true);
      assert.equal(acct.missed, c.missed);
      assert.equal(acct.total, 70n);
      assert.equal(acct.primaryAddr, 'L0-0', 'change keeps going to the address the owner knows');
      assert.deepEqual(acct.funded.map((r) => r.addr), ['L1-5']);
      assert.equal(acct.keys, before.keys);
      assert.equal(acct.keyByAddr, before.keyByAddr);

      globalThis.document = fakeDocument(WARN_IDS);
      try {
        drawFigures(acct);
        const el = (id) => globalThis.document.getElementById(id);
        assert.equal(el('w-bal').textContent, '0.0000007');
        assert.equal(el('w-scanwarn').textContent, warning(c.missed));
        assert.equal(el('w-scanwarn').hidden, false);

        // The explorer is back: a complete scan replaces everything and the warning goes.
        net.failing = new Set();
        assert.equal(await scanAccount(), true);
        assert.equal(acct.missed, 0);
        assert.notEqual(acct.keys, before.keys);
        drawFigures(acct);
        assert.equal(el('w-scanwarn').textContent, '');
        assert.equal(el('w-scanwarn').hidden, true);
      } finally {
        delete globalThis.document;
      }
    });
  }

  test('incomplete rescans in a row never replace a complete result', async () => {
    const net = scriptedExplorer({ 'L1-5': 70 });
    const acct = openPhrase('phrase');
    assert.equal(await scanAccount(), true);
    const complete = { keys: acct.keys, funded: acct.funded, keyByAddr: acct.keyByAddr };

    net.failing = new Set(['*']);
    for (let n = 1; n <= 3; n++) {
      assert.equal(await scanAccount(), true);
      assert.equal(acct.missed, 480, `rescan ${n}`);
      assert.equal(acct.total, 70n, `rescan ${n}: the balance stays as last seen whole`);
      assert.equal(acct.keys, complete.keys);
      assert.equal(acct.funded, complete.funded);
      assert.equal(acct.keyByAddr, complete.keyByAddr);
      assert.equal(acct.primaryAddr, 'L0-0');
    }
  });

  test('a first scan that is incomplete still opens the wallet, with what it could see', async () => {
    const net = scriptedExplorer({ 'L1-5': 70, 'S1-2': 5 });
    net.failing = new Set(['L1-5']);
    const acct = openPhrase('phrase');
    assert.equal(await scanAccount(), true);
    assert.equal(accountReady(), true);
    assert.equal(acct.missed, 1);
    assert.equal(acct.total, 5n);
    assert.deepEqual(acct.funded.map((r) => r.addr), ['S1-2']);
    assert.equal(acct.primaryAddr, 'S0-0');

    // Another incomplete scan, now seeing the legacy funds but not the
    // standard ones: its figures are as good as the first's, its primary
    // address is not.
    net.failing = new Set(['S1-2']);
    assert.equal(await scanAccount(), true);
    assert.equal(acct.missed, 1);
    assert.equal(acct.total, 70n);
    assert.equal(acct.primaryAddr, 'S0-0', 'an incomplete scan never moves the primary address');

    net.failing = new Set();
    assert.equal(await scanAccount(), true);
    assert.equal(acct.total, 75n);
    assert.equal(acct.primaryAddr, 'L0-0', 'a complete scan settles it');
  });
});

describe('rescans and closed accounts', () => {
  test('a rescan of the open account redoes the lookups, not the derivation', async () => {
    const balances = {};
    const log = fakeLedger(balances);
    const first = openPhrase('phrase');
    await scanAccount();
    const keysBefore = first.keys;
    balances['S0-9'] = 77;
    await scanAccount();
    // Only the batch the new funds added (120..143) is derived anew.
    assert.deepEqual(log.derives.slice(20).map((d) => [d.legacy, d.chain, d.start]), [[false, 0, 120]]);
    assert.equal(log.lookups.length, 480 + 504);
    assert.deepEqual(first.funded.map((r) => r.addr), ['S0-9']);
    // The earlier list is left as it was: a send may still be reading it.
    assert.ok(keysBefore.every((r) => r.balance === 0n));
    // The same phrase opened anew derives again.
    openPhrase('phrase');
    await scanAccount();
    assert.equal(log.derives.length, 21 + 21);
  });

  for (const [what, change] of [
    ['locked', () => closeAccount()],
    ['replaced by another phrase', () => openPhrase('other phrase')],
    ['replaced by a raw key', () => setSingleKey(new Uint8Array(32).fill(3))],
  ]) {
    test(`a scan whose account is ${what} meanwhile stores nothing and stops`, async () => {
      let changed = false;
      const log = fakeLedger({ 'S0-1': 5 }, {
        onLookup: (_a, n) => { if (n === 30 && !changed) { changed = true; change(); } },
      });
      const scanned = openPhrase('phrase');
      const now = account.currentAccount();
      assert.equal(now, scanned);
      assert.equal(await scanAccount(), false);
      assert.equal(scanned.keys, undefined);
      assert.equal(scanned.primaryAddr, undefined);
      // It stopped at the batch in flight rather than walking on.
      assert.equal(log.lookups.length, 48);
      const after = account.currentAccount();
      if (after) assert.ok(!after.keyByAddr?.has('S0-1'));
    });
  }

  test('no scan without an open phrase account', async () => {
    const log = fakeLedger();
    assert.equal(await scanAccount(), false);
    setSingleKey(new Uint8Array(32).fill(3));
    assert.equal(await scanAccount(), false);
    assert.equal(log.derives.length, 0);
  });
});

describe('raw-key accounts and the wallet guard', () => {
  test('setSingleKey makes the complete one-key record', () => {
    const priv = new Uint8Array(32).fill(3);
    const a = setSingleKey(priv);
    const addr = addrFromPriv(priv);
    assert.equal(account.currentAccount(), a);
    assert.deepEqual(a.keys, [{ chain: 0, index: 0, priv, addr, legacy: false, balance: 0n }]);
    assert.deepEqual([...a.keyByAddr], [[addr, priv]]);
    assert.equal(a.primaryAddr, addr);
    assert.deepEqual(a.funded, []);
    assert.equal(a.total, 0n);
    assert.throws(() => setSingleKey(new Uint8Array(32)), { message: 'Invalid private key.' });
  });

  test('requireWallet: true with an open account; otherwise a failure toast and the wallet tab', () => {
    const ids = ['toast', ...['dash', 'wallet', 'mining', 'network', 'earn'].flatMap((t) => [`tab-${t}`, `nav-${t}`])];
    const doc = fakeDocument(ids);
    globalThis.document = doc;
    try {
      assert.equal(requireWallet(), false);
      assert.equal(doc.els.get('toast').textContent, 'Open your wallet first, so your rewards have a home.');
      assert.equal(doc.els.get('toast').className, 'toast show err');
      assert.equal(doc.els.get('tab-wallet').hidden, false);
      assert.equal(doc.els.get('tab-dash').hidden, true);
      doc.els.get('toast').textContent = '';
      // A phrase wallet still in its first scan has no address to offer yet.
      openPhrase('phrase');
      assert.equal(requireWallet(), false);
      setSingleKey(new Uint8Array(32).fill(3));
      doc.els.get('toast').textContent = '';
      assert.equal(requireWallet(), true);
      assert.equal(doc.els.get('toast').textContent, '');
    } finally {
      delete globalThis.document;
    }
  });
});
