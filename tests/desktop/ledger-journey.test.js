// The app's Wallet screen with a miner's ledger on the local test network (build/ovrel-devnet,
// blocks every 10 ms, one reward coin each): more than 800 reward coins show as "Mining reward";
// the history goes out as CSV through the desktop's own save dialog and adds up to the balance;
// "Merge small coins" sends its payments through the review; then a payment that needed more
// than 800 of the old coins goes through. The devnet's ledger checks every signature.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, useFolders, log, waitUntil, shotFile } from './harness.js';
import { startDevnet } from '../fixtures/devnet/start-devnet.js';
import { addrFromPriv, unhex } from '../../ui/core/wallet.js';
import { parseOvl } from '../../ui/core/amount.js';

const PW = 'Ledger-journey-7';
const KEY_HEX = '7e57'.padStart(64, '0');
const ME = addrFromPriv(unhex(KEY_HEX));
const OTHER = addrFromPriv(unhex('0be2'.padStart(64, '0')));
const COINS = 840;

const folders = useFolders();
const chainDir = join(folders.base, 'chain');
const outDir = join(folders.base, 'files');
mkdirSync(outDir);
let devnet;
let reporting;

const explorer = async (path) => (await fetch(devnet.explorer + path)).json();
const balanceOf = async (a) => BigInt((await explorer(`/addresses/${encodeURIComponent(a)}/balance`)).balance);
const coinsOf = async (a) => explorer(`/addresses/${encodeURIComponent(a)}/utxos`);
const daa = async () => BigInt((await explorer('/info/blockdag')).virtualDaaScore);

const until = (what, pred, timeout = 120000) => waitUntil(what, pred, { timeout, interval: 250 });

// The devnet pays the miners it heard from in the last three seconds.
const report = () => fetch(`${devnet.explorer}/devnet/miners`, {
  method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ id: 'journey', address: ME, hashrate: 1000 }),
});

// Types a path into the desktop's save dialog and accepts it, as a person would.
function answerSaveDialog(title, path) {
  const win = execFileSync('xdotool', ['search', '--sync', '--name', `^${title}$`], { timeout: 15000 }).toString().trim().split('\n')[0];
  execFileSync('xdotool', ['windowfocus', '--sync', win], { timeout: 5000 });
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], { timeout: 5000 });
  execFileSync('xdotool', ['type', '--delay', '10', path], { timeout: 15000 });
  execFileSync('xdotool', ['key', 'Return'], { timeout: 5000 });
}

before(async () => {
  devnet = await startDevnet({ dataDir: chainDir, blockMs: 10 });
});

after(async () => {
  clearInterval(reporting);
  await devnet?.stop();
});

test('a miner with more than 800 reward coins exports, merges and then pays what needed them all', async () => {
  const env = { OVREL_API: devnet.explorer, OVREL_EXPLORER: devnet.explorer, OVREL_COORD: devnet.coordinator };
  log('mine to the wallet\'s address until it holds more than 800 coins');
  await report();
  reporting = setInterval(() => { report().catch(() => {}); }, 1000);
  await until('the reward coins', async () => (await coinsOf(ME)).length >= COINS);
  clearInterval(reporting);
  await new Promise((r) => setTimeout(r, 3500)); // the devnet stops paying this miner
  const held = (await coinsOf(ME)).length;
  const at = await daa();
  await until('every coin mature', async () => (await daa()) > at + 210n);
  const balance = await balanceOf(ME);

  log('launch the app, import the key');
  const app = await launchApp({ folders, env });
  try {
    await app.click('nav-wallet');
    await app.waitFor("return !document.getElementById('w-setup').hidden", { timeout: 30000 });
    await app.eval(`document.getElementById('w-show-import').click();
      document.getElementById('w-impkey').value = arguments[0];
      document.getElementById('w-imppass').value = arguments[1];
      document.getElementById('w-import-btn').click();`, KEY_HEX, PW);
    await app.waitForText('toast', 'Wallet imported.', { timeout: 60000 });
    await app.waitFor("return document.querySelectorAll('#w-history .w-hrow').length === 15", { timeout: 60000 });
    const notes = await app.eval("return [...document.querySelectorAll('#w-history .w-hlabel')].map((e) => e.textContent)");
    assert.deepEqual([...new Set(notes)], ['Mining reward']);
    await app.waitForText('w-avail', /^available: /, { timeout: 60000 });

    log('export the history through the desktop\'s save dialog; its sum is the balance');
    const csvPath = join(outDir, 'history.csv');
    await app.click('w-export');
    answerSaveDialog('Export history', csvPath);
    await app.waitForText('toast', `Exported ${held} transactions.`, { timeout: 120000 });
    const rows = readFileSync(csvPath, 'utf8').trim().split('\r\n').slice(1).map((l) => l.split(','));
    assert.equal(rows.length, held);
    assert.equal(rows.reduce((s, r) => s + (r[2] === 'Sent' ? -1n : 1n) * parseOvl(r[3]), 0n), balance);
    assert.ok(rows.every((r) => r[6] === 'Mining reward'));

    log('a payment that needs more than 800 of the coins is refused');
    const big = 45000n * 100000000n; // 900 rewards of 50 OVL would be needed; 800 pay 40,000 OVL
    const bigText = '45000';
    await app.eval(`document.getElementById('w-to').value = arguments[0];
      document.getElementById('w-amt').value = arguments[1];
      document.getElementById('w-send-btn').click();`, OTHER, bigText);
    await app.waitForText('toast', /many tiny coins/, { timeout: 60000 });

    log('merge the small coins through the review, one payment after the other');
    await app.click('w-coins-btn');
    await app.waitFor("return document.querySelectorAll('#coins tr[data-outpoint]').length > 800", { timeout: 60000 });
    await app.screenshot(shotFile('desktop-coins-view.png'));
    await app.click('coins-merge');
    for (const n of [1, 2]) {
      await app.waitFor("return document.getElementById('merge-review')?.open === true", { timeout: 60000 });
      assert.match(await app.eval("return document.getElementById('merge-review').querySelector('h2').textContent"),
        new RegExp(`payment ${n} of 2`));
      assert.equal(await app.text('merge-inputs'), n === 1 ? '800' : String(held - 800));
      await app.click('merge-ok');
      await app.waitFor("return !document.getElementById('merge-review')", { timeout: 60000 });
    }
    await app.waitForText('toast', /^Merged: 2 payments sent\./, { timeout: 120000 });
    await app.click('coins-close');
    await until('two merged coins', async () => (await coinsOf(ME)).length === 2);
    const mergedAt = await daa();
    await until('the merged coins mature', async () => (await daa()) > mergedAt + 210n);
    assert.equal(await balanceOf(ME), balance - 40000n);

    log('the payment that needed more than 800 of the old coins goes through');
    await app.eval(`document.getElementById('w-to').value = arguments[0];
      document.getElementById('w-amt').value = arguments[1];
      document.getElementById('w-send-btn').click();`, OTHER, bigText);
    await app.waitFor("return document.getElementById('review')?.open === true", { timeout: 60000 });
    assert.equal(await app.text('review-inputs'), '2');
    await app.click('review-ok');
    await app.waitForText('toast', /^Sent\. Tx /, { timeout: 60000 });
    await until('the payment in a block', async () => (await balanceOf(OTHER)) === big);
  } finally {
    await app.close();
  }
});
