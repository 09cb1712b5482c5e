// What a user waits for, counted rather than timed: the page starts without the wallet core and
// its cryptography, an unlock looks every address up once and shows that scan's total, a refresh
// draws its progress, and a payment counts its signatures on the Send button.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, waitFor } from './harness.js';
import { textIs, textIsNot } from './steps.js';
import { sealKeystore } from '../../ui/services/keystore.js';
import { addrFromPriv, deriveRange, hex, p2pk, privFromMnemonic, xonly } from '../../ui/core/wallet.js';

const PW = 'Pacing-test-42';
const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const PRIMARY = addrFromPriv(privFromMnemonic(PHRASE));
const CHANGE5 = deriveRange(PHRASE, 1, 5, 1)[0];
const WALLET_FILES = ['/core/wallet.js', '/crypto-bundle.js'];

const ctx = useHarness();
const log = (step) => process.stderr.write(`  · ${step}\n`);
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ balances: {}, utxos: {}, history: {}, submit: null, status: 0, delayMs: 0, failFirst: 0 });
});

const stored = () => sealKeystore('hd', new TextEncoder().encode(PHRASE), PRIMARY, PW);
const balanceLookups = () => ctx.ex.requests.filter((r) => r.path.endsWith('/balance')).length;

async function quiet(p) {
  for (let n = -1; n !== ctx.ex.requests.length;) {
    n = ctx.ex.requests.length;
    await p.page.waitForTimeout(700);
  }
}

async function unlock(p) {
  await p.page.waitForSelector('#w-unlock:not([hidden])');
  await p.page.fill('#w-pass', PW);
  await p.page.click('#w-unlock-btn');
  await textIs(p.page, 'toast', 'Unlocked.', { timeout: 60000 });
}

test('the page starts without the wallet core; unlocking a phrase wallet loads it in the worker alone', async () => {
  const served = ctx.h.server.requests;
  const from = served.length;
  const p = await ctx.h.open({ api: ctx.ex.url, storage: { ovrel_keystore_v2: await stored() } });
  log('dashboard shown, its first refresh done');
  await textIsNot(p.page, 'tk-height', '-');
  await p.page.click('#nav-wallet');
  await p.page.waitForSelector('#w-unlock:not([hidden])');
  await p.page.waitForTimeout(300);
  assert.deepEqual(served.slice(from).filter((u) => WALLET_FILES.includes(u)), []);
  log('unlock: the core arrives, for the worker; the page draws the QR code without it');
  await unlock(p);
  for (const f of WALLET_FILES) assert.ok(served.slice(from).includes(f), f);
  await waitFor(p.page, 'a white corner on the address QR canvas', () => document.getElementById('w-qr').getContext('2d').getImageData(0, 0, 1, 1).data[0] === 255,
    null, { seen: () => [...document.getElementById('w-qr').getContext('2d').getImageData(0, 0, 1, 1).data] });
  const onPage = await p.page.evaluate(async () => ({
    core: (await import('./services/wallet-client.js')).core !== null,
    worker: await (await import('./services/wallet-client.js')).workerReady(),
  }));
  assert.deepEqual(onPage, { core: false, worker: true });
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('an unlock scans once and shows that scan\'s total; Refresh draws its progress', async () => {
  ctx.ex.set({ balances: { [CHANGE5.addr]: 123456789 } });
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'wallet', storage: { ovrel_keystore_v2: await stored() } });
  log('unlock');
  await unlock(p);
  await quiet(p);
  // Funds at change index 5 carry that chain one batch further: 21 batches of 24.
  assert.equal(balanceLookups(), 504);
  assert.equal(await p.text('w-bal'), '1.23456789');
  assert.equal(await p.text('w-addrcount'), '1 funded of 504 scanned');
  assert.equal(await p.page.isVisible('#w-scanbar'), false);
  log('Refresh: the bar shows while it scans and goes when it ends');
  ctx.ex.set({ delayMs: 20 });
  await p.page.click('#w-refresh-btn');
  await p.page.waitForSelector('#w-scanbar:not([hidden])');
  const now = await p.page.evaluate(() => Number(document.getElementById('w-scanbar').getAttribute('aria-valuenow')));
  const of = await p.page.evaluate(() => Number(document.getElementById('w-scanbar').getAttribute('aria-valuemax')));
  assert.ok(now >= 1 && now <= of && of >= 20, `${now} of ${of}`);
  await p.page.waitForSelector('#w-scanbar', { state: 'hidden', timeout: 60000 });
  assert.equal(await p.text('w-bal'), '1.23456789');
  await quiet(p);
  assert.equal(balanceLookups(), 504 * 2);
  await p.close();
});

test('a payment counts its signatures on the Send button', async () => {
  const priv = privFromMnemonic(PHRASE);
  const script = hex(p2pk(xonly(priv)));
  const coins = Array.from({ length: 40 }, (_, i) => ({
    outpoint: { transactionId: `a${String(i + 1).padStart(63, '0')}`, index: 0 },
    utxoEntry: { amount: 100000, blockDaaScore: 1000, scriptPublicKey: { scriptPublicKey: script, version: 0 } },
  }));
  ctx.ex.set({ balances: { [PRIMARY]: 4000000 }, utxos: { [PRIMARY]: coins } });
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'wallet', storage: { ovrel_keystore_v2: await stored() } });
  await unlock(p);
  await p.page.fill('#w-to', addrFromPriv(new Uint8Array(32).fill(0x42)));
  await p.page.fill('#w-amt', '0.0398');
  log('send 40 coins');
  const texts = await p.page.evaluate(() => new Promise((resolve) => {
    const btn = document.getElementById('w-send-btn');
    const seen = [];
    new MutationObserver((records) => {
      for (const r of records) for (const n of r.addedNodes) seen.push(n.textContent);
      if (btn.textContent === 'Send') resolve(seen);
    }).observe(btn, { childList: true, characterData: true, subtree: true });
    // The payment is signed only once its review is accepted.
    const accept = new MutationObserver(() => {
      const ok = document.getElementById('review-ok');
      if (!ok) return;
      accept.disconnect();
      ok.click();
    });
    accept.observe(document.body, { childList: true });
    btn.click();
  }));
  assert.match(await p.text('toast'), /^Sent\. Tx /);
  const signing = texts.filter((t) => t.startsWith('Signing'));
  assert.deepEqual(signing, Array.from({ length: 40 }, (_, i) => `Signing ${i + 1} / 40…`));
  assert.deepEqual([texts[0], texts.at(-1)], ['Sending…', 'Send']);
  const posted = ctx.ex.requests.find((r) => r.method === 'POST');
  assert.equal(JSON.parse(posted.body).transaction.inputs.length, 40);
  await p.close();
});
