// The keyboard alone: every flow is walked with Tab, Shift+Tab, Enter, Space,
// Escape and typed text, never a click. A control counts as reachable only when
// the Tab key lands on it; dialogs keep Tab inside, close on Escape and hand
// focus back to the control that opened them; every control that takes focus
// from the keyboard shows a ring.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, waitFor } from './harness.js';
import { closed, focusIs, textIs, textIsNot, toastSays } from './steps.js';
import { addrFromPriv, hex, p2pk, xonly, unhex } from '../../ui/core/wallet.js';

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

const focusedIs = (page, selector) =>
  page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector);

/** Presses Tab (or Shift+Tab) until `selector` has focus; fails when it never comes. */
async function tabTo(page, selector, { back = false, max = 150 } = {}) {
  for (let i = 0; i < max; i++) {
    if (await focusedIs(page, selector)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  assert.fail(`the Tab key never reaches ${selector}`);
}

async function press(page, selector, key = 'Enter') {
  await tabTo(page, selector);
  await page.keyboard.press(key);
}

async function typeInto(page, selector, text) {
  await tabTo(page, selector);
  await page.keyboard.type(text);
}

const shown = (p, id) => p.page.evaluate((i) => {
  const e = document.getElementById(i);
  return e !== null && e.getClientRects().length > 0;
}, id);

/** Tab and Shift+Tab go round inside the open dialog `dlg` and never leave it. */
async function staysInside(page, dlg) {
  const count = await page.evaluate((s) => document.querySelector(s)
    .querySelectorAll('button:not(:disabled), input, a[href]').length, dlg);
  for (const key of ['Tab', 'Shift+Tab']) {
    for (let i = 0; i < count + 2; i++) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate((s) => document.querySelector(s).contains(document.activeElement), dlg),
        true, `${key} #${i + 1} left ${dlg}`);
    }
  }
}

const DESKTOP = {
  answers: {
    // The solo miner runs and the stratum does not: one start and one stop are live.
    mining_status: { blocks: 0, hashrate: '1.00 MH/s', miner: true, stratum: false, workers: 0 },
    node_status: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 90 },
    node_peers: 8, lan_ip: '127.0.0.1', public_ip: '', disk_free_gb: 40,
    start_node: 'started', start_stratum: 'started', stop_miner: 'stopped', stop_node: 'stopped',
  },
};

const coin = (n, amount) => ({
  outpoint: { transactionId: n.toString(16).padStart(64, '0'), index: 0 },
  utxoEntry: { amount: String(amount), blockDaaScore: '1000',
    scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
});

test('every flow by keyboard: tabs, a new wallet and its check, switch, import, send review, backup, lock, mining, node, earn', async () => {
  ctx.ex.set({
    dag: { virtualDaaScore: 2000, difficulty: 1 },
    balances: { [KEY_ADDR]: 150000000 },
    utxos: { [KEY_ADDR]: [coin(1, 150000000)] },
  });
  const p = await ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, bridge: DESKTOP });
  const { page } = p;

  log('every tab, by Enter and by Space');
  for (const [i, t] of TABS.entries()) {
    await press(page, `#nav-${t}`, i % 2 === 0 ? 'Enter' : 'Space');
    assert.equal(await shown(p, `tab-${t}`), true, t);
  }

  log('a new wallet: passwords, Create, the phrase check');
  await press(page, '#nav-wallet');
  await typeInto(page, '#w-newpass', PW);
  await typeInto(page, '#w-newpass2', PW);
  await press(page, '#w-create-btn');
  await toastSays(p, 'Wallet created. Write down your recovery phrase now.');
  const words = await page.$$eval('#w-reveal-key .phrase-cell', (cells) => cells.map((c) => c.textContent));
  assert.equal(words.length, 24);
  await press(page, '#w-reveal-done');
  assert.equal(await focusedIs(page, '#check-1'), true, 'the check starts in its first field');
  for (const i of [1, 2, 3]) {
    const n = Number((await page.textContent(`label[for="check-${i}"]`)).replace('Word ', ''));
    await typeInto(page, `#check-${i}`, words[n - 1]);
  }
  await page.keyboard.press('Enter');
  await toastSays(p, 'Recovery phrase checked.');

  log('switch: the question opens on Cancel, Escape keeps the wallet, OK replaces it');
  await press(page, '#w-switch-btn');
  await page.waitForSelector('dialog.dlg[open]');
  assert.equal(await focusedIs(page, '#ask-cancel'), true);
  await staysInside(page, 'dialog.dlg[open]');
  await page.keyboard.press('Escape');
  await closed(page, 'dialog.dlg');
  await focusIs(page, 'w-switch-btn');
  assert.equal(await shown(p, 'w-view'), true);
  await page.keyboard.press('Enter');
  await page.waitForSelector('dialog.dlg[open]');
  await press(page, '#ask-ok');
  await page.waitForSelector('#w-setup:not([hidden])');

  log('import a key');
  await press(page, '#w-show-import');
  await typeInto(page, '#w-impkey', KEY_HEX);
  await typeInto(page, '#w-imppass', PW);
  await press(page, '#w-import-btn');
  await toastSays(p, 'Wallet imported.');
  await textIs(page, 'w-bal', '1.5');

  log('send: to the review, Cancel and Escape give focus back to Send, nothing is sent');
  await typeInto(page, '#w-to', OTHER);
  await typeInto(page, '#w-amt', '0.5');
  await press(page, '#w-send-btn');
  await page.waitForSelector('#review[open]');
  assert.equal(await focusedIs(page, '#review-cancel'), true);
  await staysInside(page, '#review');
  await tabTo(page, '#review-cancel');
  await page.keyboard.press('Enter');
  await closed(page, '#review');
  await focusIs(page, 'w-send-btn');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#review[open]');
  await page.keyboard.press('Escape');
  await closed(page, '#review');
  await focusIs(page, 'w-send-btn');
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0);

  log('backup: the password dialog, then the phrase dialog; Escape closes each');
  await press(page, '#w-backup-btn');
  await page.waitForSelector('#w-pwdlg[open]');
  assert.equal(await focusedIs(page, '#w-pwdlg-pass'), true);
  await staysInside(page, '#w-pwdlg');
  await page.keyboard.press('Escape');
  await closed(page, '#w-pwdlg');
  await focusIs(page, 'w-backup-btn');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#w-pwdlg[open]');
  await typeInto(page, '#w-pwdlg-pass', PW);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#w-reveal2[open]');
  await toastSays(p, 'Revealed. Keep it secret.');
  assert.equal(await focusedIs(page, '#w-reveal2-hide'), true);
  await staysInside(page, '#w-reveal2');
  await page.keyboard.press('Escape');
  await closed(page, '#w-reveal2');
  await focusIs(page, 'w-backup-btn');

  log('lock, then unlock with Enter in the password field');
  await press(page, '#w-lock-btn');
  await page.waitForSelector('#w-unlock:not([hidden])');
  await typeInto(page, '#w-pass', PW);
  await page.keyboard.press('Enter');
  await toastSays(p, 'Unlocked.');

  log('mining: the pool form, a start and a stop');
  await press(page, '#nav-mining');
  await press(page, '#mode-pool', 'Space');
  assert.equal(await shown(p, 'm-pool'), true);
  await typeInto(page, '#p-url', 'stratum+tcp://127.0.0.1:3333');
  await press(page, '#p-save');
  await toastSays(p, 'Settings ready.');
  await press(page, '#mode-solo', 'Space');
  await waitFor(page, 'the ASIC start and the GPU stop to be enabled', () => !document.getElementById('m-asic-start').disabled &&
    !document.getElementById('m-gpu-stop').disabled, null,
  { seen: () => ({ asicStartDisabled: document.getElementById('m-asic-start').disabled, gpuStopDisabled: document.getElementById('m-gpu-stop').disabled }) });
  await press(page, '#m-asic-start');
  await toastSays(p, 'ASIC stratum running. Point your rigs at it once synced.');
  await press(page, '#m-stratum-copy');
  await toastSays(p, 'Endpoint copied.');
  await press(page, '#m-gpu-stop');
  await toastSays(p, 'Miner stopped.');

  log('node: the archival question by keyboard, Escape starts nothing');
  await press(page, '#nav-network');
  await press(page, '#nn-seg-archival', 'Space');
  assert.equal(await shown(p, 'nn-desc-archival'), true);
  await textIsNot(page, 'nn-disk', 'checking…');
  await press(page, '#nn-start');
  await page.waitForSelector('dialog.dlg[open]');
  await staysInside(page, 'dialog.dlg[open]');
  await page.keyboard.press('Escape');
  await closed(page, 'dialog.dlg');
  await focusIs(page, 'nn-start');

  log('earn: the runner fields and the switch');
  await press(page, '#nav-earn');
  await typeInto(page, '#earn-modelname', 'small-model');
  const before = await p.text('earn-state');
  await press(page, '#earn-toggle', 'Space');
  // No runner answers here, so the worker says why it cannot start: the switch was heard.
  await textIsNot(page, 'earn-state', before);

  const calls = (await p.nativeCalls()).map((c) => c.name);
  assert.ok(calls.includes('start_stratum'), 'the stratum start went out');
  assert.ok(calls.includes('stop_miner'), 'the miner stop went out');
  assert.equal(calls.includes('start_network_node'), false, 'Escape on the question starts no node');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('every control the keyboard reaches shows a focus ring, on every screen', async () => {
  ctx.ex.set({ balances: { [KEY_ADDR]: 150000000 } });
  const p = await ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, bridge: DESKTOP });
  const { page } = p;
  await press(page, '#nav-wallet');
  await press(page, '#w-show-import');
  await typeInto(page, '#w-impkey', KEY_HEX);
  await typeInto(page, '#w-imppass', PW);
  await page.keyboard.press('Enter');
  await toastSays(p, 'Wallet imported.');

  const ringless = [];
  for (const t of TABS) {
    await press(page, `#nav-${t}`);
    const seen = new Set();
    for (let i = 0; i < 150; i++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => {
        const e = document.activeElement;
        if (!e || e === document.body) return null;
        const s = getComputedStyle(e);
        const outline = s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0;
        const shadow = s.boxShadow !== 'none';
        return {
          name: e.id ? `#${e.id}` : `${e.tagName.toLowerCase()}${e.className ? `.${String(e.className).split(' ').join('.')}` : ''}:${e.textContent.trim().slice(0, 20)}`,
          ring: e.matches(':focus-visible') && (outline || shadow),
        };
      });
      if (at === null) continue;
      if (seen.has(at.name)) break; // round the page once
      seen.add(at.name);
      if (!at.ring) ringless.push(`${t}: ${at.name}`);
    }
    assert.ok(seen.size > 5, `${t}: the Tab key went round only ${seen.size} controls`);
  }
  assert.deepEqual(ringless, []);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
