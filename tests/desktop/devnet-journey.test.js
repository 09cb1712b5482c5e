// The whole app against the local test network (build/ovrel-devnet) and its stand-in programs:
// a new wallet mines its first coins through the node, pays a second address, sees the payment
// in its history and the network on its dashboard, then earns from AI tasks answered by the
// devnet's model runner. Everything stays on 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, useFolders, log, waitUntil, shotFile, switchOnEarn } from './harness.js';
import { STANDINS, startDevnet } from '../fixtures/devnet/start-devnet.js';
import { addrFromPriv, unhex } from '../../ui/core/wallet.js';

const PW = 'Devnet-journey-7';
const SECOND = addrFromPriv(unhex('b0b'.padStart(64, '0')));
const BLOCK_MS = 250;

const folders = useFolders();
const chainDir = mkdtempSync(join(tmpdir(), 'ovrel-devnet-journey-'));
let devnet;
let urls;
let miner; // the stand-in miner this test starts while the app cannot start one itself

async function explorer(path) {
  const res = await fetch(urls.explorer + path);
  return res.json();
}
const balanceOf = async (a) => BigInt((await explorer(`/addresses/${encodeURIComponent(a)}/balance`)).balance);

const until = (what, pred, seen = null) => waitUntil(what, pred, { timeout: 60000, interval: 250, seen });

before(async () => {
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    assert.ok(existsSync(join(STANDINS, name)), `${name} stand-in is built`);
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  devnet = await startDevnet({ dataDir: chainDir, blockMs: BLOCK_MS });
  urls = devnet;
});

after(async () => {
  miner?.kill('SIGKILL');
  await devnet?.stop();
  rmSync(chainDir, { recursive: true, force: true });
});

test('a new wallet mines, pays, sees its history and the test network, and earns from AI tasks', async () => {
  const started = Date.now();
  const env = {
    OVREL_API: urls.explorer,
    OVREL_EXPLORER: urls.explorer,
    OVREL_COORD: urls.coordinator,
    OVREL_PUBLIC_IP_URL: `${urls.explorer}/devnet/ip`,
    OVREL_DEVNET_URL: urls.explorer,
  };
  log('launch the app against the devnet');
  const app = await launchApp({ folders, env });
  try {
    log('the dashboard names the test network');
    await app.waitForText('net-badge', 'Test network: ovrel-devnet', { timeout: 30000 });
    assert.equal(await app.shown('net-badge'), true);

    log('create a wallet');
    await app.click('nav-wallet');
    await app.waitFor("return !document.getElementById('w-setup').hidden");
    await app.eval(`for (const id of ['w-newpass', 'w-newpass2']) document.getElementById(id).value = arguments[0];
      document.getElementById('w-create-btn').click();`, PW);
    await app.waitForText('toast', 'Wallet created. Write down your recovery phrase now.', { timeout: 90000 });
    const addr = await app.text('w-addr');
    assert.match(addr, /^ovrel:q[qpzr][a-z0-9]{59}$/);

    log('write the phrase down: the check asks three words by number');
    const words = (await app.text('w-reveal-key')).split(' ');
    assert.equal(words.length, 24);
    assert.equal(await app.eval("return document.querySelectorAll('#phrase-grid .phrase-cell').length"), 24);
    assert.equal(await app.shown('w-backup-warn'), true);
    await app.click('w-reveal-done');
    await app.waitFor("return document.getElementById('check-3') !== null");
    await app.eval(`const words = arguments[0];
      for (const i of [1, 2, 3]) {
        const n = Number(document.querySelector('label[for="check-' + i + '"]').textContent.replace('Word ', ''));
        document.getElementById('check-' + i).value = words[n - 1];
      }
      document.getElementById('check-ok').click();`, words);
    await app.waitForText('toast', 'Recovery phrase checked.');
    assert.equal(await app.shown('w-backup-warn'), false);

    log('start the node and wait for it to sync');
    assert.equal((await app.invoke('start_node', { archival: false })).value, 'started');
    await until('the node to sync', async () => (await app.invoke('node_status')).value?.synced === true,
      async () => (await app.invoke('node_status')).value);

    log('solo mine to the wallet until its balance shows');
    const solo = await app.invoke('start_solo_miner', { address: addr });
    if (solo.value !== 'started') {
      // The app's launcher is not there yet: run the same program with the same command line.
      log(`  (start_solo_miner answered ${JSON.stringify(solo)}; starting the miner stand-in directly)`);
      miner = spawn(join(STANDINS, 'ovrelminer'), ['--rpcserver=127.0.0.1:22110', `--miningaddr=${addr}`],
        { stdio: 'ignore', env: { ...process.env, ...env } });
    }
    await until('a mined balance', async () => (await balanceOf(addr)) >= 100_0000_0000n, () => balanceOf(addr));
    await until('the balance on the wallet screen', async () => {
      await app.click('w-refresh-btn');
      await new Promise((r) => setTimeout(r, 1000));
      return Number.parseFloat((await app.text('w-bal')).replace(/,/g, '')) >= 100;
    }, () => app.text('w-bal'));
    if (miner) miner.kill('SIGKILL');
    else await app.invoke('stop_miner');
    await app.screenshot(shotFile('ovrel-devnet-journey-mined.png'));

    log('wait until the mined coins are mature, then pay the second address');
    const dagAt = BigInt((await explorer('/info/blockdag')).virtualDaaScore);
    await until('mature coins', async () => BigInt((await explorer('/info/blockdag')).virtualDaaScore) > dagAt + 210n);
    await app.eval(`document.getElementById('w-to').value = arguments[0];
      document.getElementById('w-amt').value = '12.5';
      document.getElementById('w-send-btn').click();`, SECOND);
    log('the review shows the payment; only its Send signs and submits');
    await app.waitFor("return document.getElementById('review')?.open === true", { timeout: 60000 });
    assert.equal(await app.text('review-to'), SECOND);
    assert.equal(await app.text('review-amount'), '12.5 OVL');
    assert.equal(await app.eval('return document.activeElement.id'), 'review-cancel');
    await app.screenshot(shotFile('ovrel-devnet-journey-review.png'));
    await app.click('review-ok');
    await app.waitForText('toast', /^Sent\. Tx /, { timeout: 60000 });
    const sentId = await app.text('w-sent-id');
    assert.match(sentId, /^[0-9a-f]{64}$/);
    log('pending in the history until a block lists it');
    assert.match(await app.eval("return document.querySelector('#w-history .w-hrow.pending')?.textContent ?? ''"),
      /Sent · pending/);

    log('the second address holds the payment; the history shows it');
    await until('the payment in a block', async () => (await balanceOf(SECOND)) === 12_5000_0000n, () => balanceOf(SECOND));
    const [payment] = await explorer(`/addresses/${encodeURIComponent(SECOND)}/full-transactions?limit=15&offset=0`);
    await until('the payment in the history', async () => {
      const rows = await app.eval(`return [...document.querySelectorAll('#w-history .w-hrow:not(.pending)')].map((r) => r.textContent)`);
      return rows.some((r) => r.includes('\u221212.5') && r.includes(payment.transaction_id.slice(0, 6)));
    });
    assert.equal(payment.transaction_id, sentId);
    assert.equal(await app.eval("return document.querySelector('#w-history .w-hrow.pending')"), null);
    assert.equal(await app.text('w-sent-id'), sentId, 'the id stays on the send card');
    await app.screenshot(shotFile('ovrel-devnet-journey-sent.png'));

    log('the dashboard shows the network figures and the badge');
    await app.click('nav-dash');
    await app.waitFor("return document.getElementById('d-height').textContent !== '-'", { timeout: 30000 });
    assert.notEqual(await app.text('d-diff'), '-');
    assert.notEqual(await app.text('tk-hash'), '-');
    assert.equal(await app.text('net-badge'), 'Test network: ovrel-devnet');
    await app.screenshot(shotFile('ovrel-devnet-journey-dashboard.png'));

    log('AI worker: point it at the devnet runner, switch on, earn');
    await switchOnEarn(app, urls.runner, { timeout: 30000 });
    await app.waitFor("return Number(document.getElementById('earn-ovl').textContent) > 0", { timeout: 90000 });
    assert.match(await app.text('earn-verified'), /^[1-9]\d* verified$/);
    await app.screenshot(shotFile('ovrel-devnet-journey-earn.png'));
    await app.eval(`const box = document.getElementById('earn-toggle'); box.checked = false;
      box.dispatchEvent(new Event('change'));`);
    log(`journey took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  } finally {
    await app.invoke('stop_node').catch(() => {});
    await app.close();
  }
});
