// Accessibility: axe-core looks at every screen, with the wallet locked and
// open, in an ordinary browser and against a fake desktop bridge, and at every
// dialog while it is open. Any finding of any impact fails, listed as rule id,
// target and summary; so does a shown field without a visible label. axe's
// source is handed to the page through the automation channel, which the
// page's content security policy does not govern, so the page is checked
// under the very policy it ships with.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { useHarness, waitFor } from './harness.js';
import { balanceShown, noDialogOpen, toastSays } from './steps.js';
import { addrFromPriv, hex, p2pk, xonly, unhex } from '../../ui/core/wallet.js';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const EXPLORER = 'http://127.0.0.1:9/explorer';
const PW = 'Correct-horse-9';
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const OTHER = addrFromPriv(new Uint8Array(32).fill(0x22));
const TABS = ['dash', 'wallet', 'mining', 'network', 'earn'];

const ctx = useHarness();
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ balances: {}, failing: {}, utxos: {}, history: {}, submit: null, status: 0, delayMs: 0, failFirst: 0 });
});

const log = (step) => process.stderr.write(`  · ${step}\n`);

/** axe's findings on the page as it stands, one line each: rule, target, summary. */
async function findings(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    // A control fading in (a button enabled a moment ago) has its final colours only once the
    // transition ends; axe would measure the colours of the moment.
    const ending = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime));
    await Promise.all(ending.map((a) => a.finished.catch(() => {})));
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.flatMap((v) => v.nodes.map((n) =>
      `${v.id} [${v.impact}] ${n.target.join(' ')}: ${v.help}${n.failureSummary ? ` (${n.failureSummary.replace(/\s+/g, ' ')})` : ''}`));
  });
}

// axe takes a placeholder for a name; a user needs a label that stays when the field has text.
function unlabelled(page) {
  return page.evaluate(() => [...document.querySelectorAll('input, select, textarea')]
    .filter((f) => f.getClientRects().length > 0)
    .filter((f) => {
      const labels = [...(f.labels ?? [])].filter((l) => l.getClientRects().length > 0 && l.textContent.trim() !== '');
      return labels.length === 0;
    })
    .map((f) => `#${f.id || f.outerHTML.slice(0, 60)}`));
}

async function clean(p, where) {
  const found = await findings(p.page);
  assert.deepEqual(found, [], `axe on ${where}:\n  ${found.join('\n  ')}`);
  assert.deepEqual(await unlabelled(p.page), [], `fields without a visible label on ${where}`);
}

async function everyTab(p, where) {
  for (const t of TABS) {
    await p.page.click(`#nav-${t}`);
    await p.page.waitForTimeout(100); // the tab's first poll answers from the fakes
    await clean(p, `${where}, ${t}`);
  }
}

async function importKey(p) {
  await p.page.click('#nav-wallet');
  if (await p.page.isHidden('#w-import-card')) await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await toastSays(p, 'Wallet imported.');
  await balanceShown(p);
}

const rig = (worker, rate, acc) => ({ columns: { 'acc/stl/inv': acc, blocks: '1', uptime: '5m' }, hashrate: rate, worker });
const MINING = {
  blocks: 1, hashrate: '2.50GH/s', miner: true, stratum: true, workers: 2,
  sources: {
    miner: { hashrate: '1.82 Mhash/s', running: true },
    pool: { hashrate: 'Speed (15s): 417.74', running: false },
    stratum: { hashrate: '2.50GH/s', headers: ['acc/stl/inv', 'blocks', 'uptime'], running: true,
      rigs: [rig('rig-a', '1.25GH/s', '120/0/0'), rig('rig-b', '791 KH/s', '7/0/0')] },
  },
};
const DESKTOP = {
  answers: {
    mining_status: MINING,
    node_status: { detail: '', mode: 'public-pruned', running: true, synced: true, uptimeSecs: 90 },
    node_peers: 8, lan_ip: '127.0.0.1', public_ip: '', disk_free_gb: 40,
  },
};

const coin = (n, amount) => ({
  outpoint: { transactionId: n.toString(16).padStart(64, '0'), index: 0 },
  utxoEntry: { amount: String(amount), blockDaaScore: '1000',
    scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
});

for (const mode of ['browser', 'desktop']) {
  test(`${mode}: every screen with no wallet, the wallet open and the wallet locked`, async () => {
    ctx.ex.set({
      balances: { [KEY_ADDR]: 150000000 },
      history: { [KEY_ADDR]: [{
        transaction_id: 'a'.repeat(64), block_time: 1700000000000, inputs: [],
        outputs: [{ script_public_key_address: KEY_ADDR, amount: 150000000 }],
      }] },
    });
    const p = await ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, bridge: mode === 'desktop' ? DESKTOP : null });
    log('no wallet');
    await everyTab(p, `${mode}, no wallet`);
    await p.page.click('#nav-wallet');
    await p.page.click('#w-show-import');
    await p.page.fill('#w-newpass', 'short');
    await p.page.click('#nav-mining');
    await p.page.click('#mode-pool');
    await p.page.selectOption('#p-engine', 'custom');
    await p.page.fill('#p-url', 'stratum+tcp://127.0.0.1:3333');
    await p.page.fill('#p-wallet', KEY_ADDR);
    await p.page.click('#p-save');
    await p.page.waitForSelector('#p-summary:not([hidden])');
    await p.page.click('#nav-network');
    await p.page.click('#nn-seg-archival');
    await clean(p, `${mode}, pool settings, the archival choice`);
    await p.page.click('#nn-seg-pruned');
    await p.page.click('#nav-mining');
    await p.page.click('#mode-solo');

    log('wallet open');
    await importKey(p);
    await p.page.waitForSelector('#w-history .w-hrow');
    await everyTab(p, `${mode}, wallet open`);

    log('wallet locked');
    await p.page.click('#nav-wallet');
    await p.page.click('#w-lock-btn');
    await p.page.waitForSelector('#w-unlock:not([hidden])');
    await everyTab(p, `${mode}, wallet locked`);
    assert.deepEqual(await p.problems(), []);
    await p.close();
  });
}

test('every dialog while it is open: phrase, phrase check, switch, password, backup, send review, archival', async () => {
  ctx.ex.set({
    dag: { virtualDaaScore: 2000, difficulty: 1 },
    balances: { [KEY_ADDR]: 150000000 },
    utxos: { [KEY_ADDR]: [coin(1, 150000000)] },
    submit: () => ({ status: 200, body: { transactionId: 'e'.repeat(64) } }),
  });
  const p = await ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, fragment: 'wallet', bridge: DESKTOP });

  log('a new wallet: the phrase grid, then its check');
  await p.page.fill('#w-newpass', PW);
  await p.page.fill('#w-newpass2', PW);
  await p.page.click('#w-create-btn');
  await toastSays(p, 'Wallet created. Write down your recovery phrase now.');
  await clean(p, 'the new phrase');
  await p.page.click('#w-reveal-done');
  await p.page.waitForSelector('#check-1');
  await clean(p, 'the phrase check');
  await p.page.click('#check-skip');
  await waitFor(p.page, 'the new phrase to be hidden', () => document.getElementById('w-reveal').hidden);

  log('the switch question');
  await p.page.click('#w-switch-btn');
  await p.page.waitForSelector('dialog.dlg[open]');
  await clean(p, 'the switch dialog');
  await p.page.keyboard.press('Escape');
  await noDialogOpen(p.page);

  log('the password dialog and the backup');
  await p.page.click('#w-backup-btn');
  await p.page.waitForSelector('#w-pwdlg[open]');
  await clean(p, 'the password dialog');
  await p.page.fill('#w-pwdlg-pass', PW);
  await p.page.click('#w-pwdlg-ok');
  await p.page.waitForSelector('#w-reveal2[open]');
  await clean(p, 'the backup dialog');
  await p.page.click('#w-reveal2-check');
  await p.page.waitForSelector('#w-reveal2 #check-1');
  await clean(p, 'the phrase check in the backup dialog');
  await p.page.keyboard.press('Escape');
  await waitFor(p.page, 'the backup dialog to close', () => !document.getElementById('w-reveal2').open);

  log('the send review');
  await p.page.click('#w-switch-btn');
  await p.page.click('#ask-ok');
  await importKey(p);
  await p.page.fill('#w-to', OTHER);
  await p.page.fill('#w-amt', '0.5');
  await p.page.click('#w-send-btn');
  await p.page.waitForSelector('#review[open]');
  await clean(p, 'the send review');
  await p.page.click('#review-ok');
  await p.page.waitForSelector('#w-sent:not([hidden])');
  await clean(p, 'the sent payment');

  log('the Coins view and a label');
  await p.page.click('#w-coins-btn');
  await p.page.waitForSelector('#coins[open] tr[data-outpoint]');
  await clean(p, 'the Coins view');
  await p.page.click('#coins-close');
  await p.page.waitForFunction(() => document.querySelector('dialog[open]') === null);
  await p.page.click('#w-addr-label-btn');
  await p.page.waitForSelector('#label-dlg[open]');
  await clean(p, 'the label dialog');
  await p.page.keyboard.press('Escape');
  await p.page.waitForFunction(() => document.querySelector('dialog[open]') === null);

  log('the archival question');
  await p.page.click('#nav-network');
  await p.page.click('#nn-seg-archival');
  await p.page.click('#nn-start');
  await p.page.waitForSelector('dialog.dlg[open]');
  await clean(p, 'the archival question');
  await p.page.keyboard.press('Escape');
  await noDialogOpen(p.page);
  assert.deepEqual((await p.nativeCalls()).map((c) => c.name).filter((n) => n.startsWith('start')), []);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
