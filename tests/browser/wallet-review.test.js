// Money moves only after the user has seen it, and a phrase is trusted only
// once it is written down: the send review, the phrase grid and its check,
// the not-backed-up reminder, the backup dialog and the switch dialog. The
// browser's own confirm/alert/prompt are replaced by functions that fail, so
// any use of them shows as a problem.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, useHarness, waitFor } from './harness.js';
import { balanceShown, gone, noDialogOpen, noNativeDialogs, textIs, toastSays } from './steps.js';
import { addrFromPriv, hex, p2pk, planSendHD, unhex, xonly } from '../../ui/core/wallet.js';
import { velkToOvl } from '../../ui/core/format.js';

const EXPLORER = 'http://127.0.0.1:9/explorer';
const PW = 'Correct-horse-9';
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const OTHER = addrFromPriv(new Uint8Array(32).fill(0x22));
const SIZES = [[1400, 900], [1024, 700]];

const ctx = useHarness();
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ balances: {}, failing: {}, utxos: {}, history: {}, submit: null, status: 0, delayMs: 0, failFirst: 0 });
});

const log = (step) => process.stderr.write(`  · ${step}\n`);

const open = (more = {}) => ctx.h.open({
  api: ctx.ex.url, explorer: EXPLORER, fragment: 'wallet', beforeLoad: noNativeDialogs, ...more,
});

async function shots(p, name) {
  for (const [width, height] of SIZES) {
    await p.page.setViewportSize({ width, height });
    await p.page.waitForTimeout(150);
    await screenshot(p.page, `F-${name}-${width}x${height}`);
  }
  await p.page.setViewportSize({ width: 1000, height: 780 });
}

// The numbers the open check asks for, and the words typed into its fields.
async function answerCheck(p, words, wrongAt = -1) {
  const asked = await p.page.evaluate(() => [1, 2, 3].map((i) =>
    Number(document.querySelector(`label[for="check-${i}"]`).textContent.replace('Word ', ''))));
  for (const [i, n] of asked.entries()) {
    await p.page.fill(`#check-${i + 1}`, i === wrongAt ? 'wrongword' : words[n - 1]);
  }
  return asked;
}

const TXID = (n) => n.toString(16).padStart(64, '0');
const coin = (n, amount, daa) => ({
  outpoint: { transactionId: TXID(n), index: n % 2 },
  utxoEntry: { amount: String(amount), blockDaaScore: String(daa),
    scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
});

test('send max: the review shows the exact payment, Cancel sends nothing, Send submits once', async () => {
  const dag = 81234567;
  const utxos = [coin(1, 50000000, 1000), coin(2, 100000000, 1000), coin(3, 30000, 2000)];
  const ID = 'e'.repeat(64);
  ctx.ex.set({
    dag: { virtualDaaScore: dag, difficulty: 1 },
    balances: { [KEY_ADDR]: 150030000 },
    utxos: { [KEY_ADDR]: utxos },
    submit: () => ({ status: 200, body: { transactionId: ID } }),
  });
  const p = await open();
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.press('#w-imppass', 'Enter');
  await toastSays(p, 'Wallet imported.');
  await balanceShown(p);

  log('send max with no recipient yet fills the amount and says nothing');
  await p.page.click('#w-max');
  // The figure comes from the coins read afresh: what the builder will spend.
  await p.page.waitForFunction(() => document.getElementById('w-amt').value !== '');
  assert.equal(await p.page.inputValue('#w-amt'), '1.5001');
  assert.equal(await p.page.evaluate(() => document.getElementById('review')), null, 'no review yet');
  assert.equal(await p.page.evaluate(() => document.getElementById('toast').className.includes('err')), false);

  log('Send opens the review of the largest payment, focus on Cancel');
  await p.page.fill('#w-to', OTHER);
  await p.page.click('#w-send-btn');
  await p.page.waitForSelector('#review[open]');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'review-cancel');
  assert.equal(await p.page.getAttribute('#review', 'role'), 'dialog');
  assert.equal(await p.page.getAttribute('#review', 'aria-modal'), 'true');
  const plan = planSendHD(new Map([[KEY_ADDR, KEY]]), KEY_ADDR, OTHER, 150010000n, 20000n,
    new Map([[KEY_ADDR, utxos]]), dag);
  assert.deepEqual(plan, { amount: 150010000n, fee: 20000n, inputs: 3, change: 0n });
  const shown = await p.page.evaluate(() => Object.fromEntries(['to', 'amount', 'fee', 'total', 'inputs', 'change']
    .map((k) => [k, document.getElementById(`review-${k}`).textContent])));
  assert.deepEqual(shown, {
    to: OTHER,
    amount: `${velkToOvl(plan.amount)} OVL`,
    fee: `${velkToOvl(plan.fee)} OVL`,
    total: `${velkToOvl(plan.amount + plan.fee)} OVL`,
    inputs: '3',
    change: `${velkToOvl(0n)} OVL`,
  });
  assert.equal(await p.text('review-ok'), 'Send');
  assert.equal(await p.text('review-cancel'), 'Cancel');
  log('focus stays inside the dialog');
  for (let i = 0; i < 3; i++) await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.getElementById('review').contains(document.activeElement)), true);
  await shots(p, 'review');

  log('Cancel, then Escape: nothing is submitted');
  await p.page.click('#review-cancel');
  await gone(p.page, 'review');
  await p.page.press('#w-amt', 'Enter');
  await p.page.waitForSelector('#review[open]');
  await p.page.keyboard.press('Escape');
  await gone(p.page, 'review');
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0);
  assert.equal(await p.page.isEnabled('#w-send-btn'), true);

  log('Send submits once; the id stays on the send card');
  await p.page.click('#w-send-btn');
  await p.page.click('#review-ok');
  await toastSays(p, `Sent. Tx ${'e'.repeat(16)}…eeeeee`);
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 1);
  assert.equal(await p.text('w-sent-id'), ID);
  assert.equal(await p.page.getAttribute('#w-sent-link', 'href'), `${EXPLORER}/txs/${ID}`);
  assert.match(await p.text('w-sent-amt'), new RegExp(`^Sent ${velkToOvl(plan.amount).replace('.', '\\.')} OVL`));
  await p.page.waitForTimeout(4200); // the toast is gone, the line is not
  assert.equal(await p.page.isVisible('#w-sent'), true);
  assert.equal(await p.text('w-sent-id'), ID);

  log('the history shows it pending until the explorer lists it');
  assert.match(await p.page.textContent('#w-history .w-hrow.pending'), /Sent · pending/);
  ctx.ex.set({ history: { [KEY_ADDR]: [{
    transaction_id: ID, block_time: 1700000000000,
    inputs: utxos.map((u) => ({ previous_outpoint_address: KEY_ADDR, previous_outpoint_amount: u.utxoEntry.amount })),
    outputs: [{ script_public_key_address: OTHER, amount: 150010000 }],
  }] } });
  await p.page.click('#w-refresh-btn');
  await waitFor(p.page, 'one settled row in the history', () => document.querySelectorAll('#w-history .w-hrow').length === 1 &&
    document.querySelector('#w-history .w-hrow.pending') === null, null,
  { seen: () => [...document.querySelectorAll('#w-history .w-hrow')].map((r) => r.className) });
  assert.match(await p.page.textContent('#w-history .w-hrow'), /Sent · /);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('create: the new phrase shows at once and stays in view while the first scan runs', async () => {
  // A slow explorer: the first scan takes seconds, as against a real one.
  ctx.ex.set({ delayMs: 150 });
  const p = await open();
  await p.page.fill('#w-newpass', PW);
  await p.page.fill('#w-newpass2', PW);
  const at = await p.page.locator('#w-create-btn').boundingBox();
  await p.page.click('#w-create-btn');
  await p.page.waitForSelector('#w-reveal-key .phrase-cell', { state: 'visible', timeout: 1000 });
  assert.equal(await p.page.isVisible('#w-view'), false, 'the scan still runs');
  assert.equal(await p.text('w-create-btn'), 'Creating…');
  assert.equal(await p.page.isDisabled('#w-create-btn'), true);
  assert.deepEqual(await p.page.locator('#w-create-btn').boundingBox(), at, 'nothing moved under the pointer');
  const words = (await p.text('w-reveal-key')).split(' ');
  assert.equal(words.length, 24);
  await shots(p, 'create-scanning');
  await toastSays(p, 'Wallet created. Write down your recovery phrase now.');
  assert.equal(await p.page.isVisible('#w-view #w-reveal-key'), true, 'still in view once the wallet opens');
  assert.deepEqual((await p.text('w-reveal-key')).split(' '), words);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a refresh keeps the balance on show until the new figure is known', async () => {
  ctx.ex.set({ balances: { [KEY_ADDR]: 150030000 } });
  const p = await open();
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.press('#w-imppass', 'Enter');
  await toastSays(p, 'Wallet imported.');
  await balanceShown(p);
  ctx.ex.set({ delayMs: 400, balances: { [KEY_ADDR]: 250030000 } });
  // Every text the balance shows from the click until the new figure arrives.
  await p.page.evaluate(() => {
    window.seenBalances = [];
    const el = document.getElementById('w-bal');
    new MutationObserver(() => window.seenBalances.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
  });
  await p.page.click('#w-refresh-btn');
  await textIs(p.page, 'w-bal', '2.5003', { timeout: 20000 });
  assert.deepEqual(await p.page.evaluate(() => window.seenBalances.filter((t) => t === '…')), []);
  await p.close();
});

async function createWallet(p) {
  await p.page.fill('#w-newpass', PW);
  await p.page.fill('#w-newpass2', PW);
  await p.page.press('#w-newpass2', 'Enter');
  await toastSays(p, 'Wallet created. Write down your recovery phrase now.');
  return (await p.text('w-reveal-key')).split(' ');
}

test('the phrase check: a numbered grid, the right words pass', async () => {
  const p = await open();
  const words = await createWallet(p);
  assert.equal(words.length, 24);
  const cells = await p.page.$$eval('#phrase-grid .phrase-cell', (els) => els.map((e) => `${e.dataset.n}. ${e.textContent}`));
  assert.deepEqual(cells, words.map((w, i) => `${i + 1}. ${w}`));
  // Laid out once: the button under the pointer does not move while the wallet settles.
  const at = await p.page.locator('#w-reveal-done').boundingBox();
  await balanceShown(p);
  await p.page.waitForTimeout(1500);
  assert.deepEqual(await p.page.locator('#w-reveal-done').boundingBox(), at);
  assert.equal(await p.page.isVisible('#w-backup-warn'), true, 'not backed up until checked');
  await shots(p, 'phrase-grid');

  await p.page.click('#w-reveal-done');
  assert.equal(await p.page.isVisible('#w-reveal-key'), false, 'the words go while asked for');
  await answerCheck(p, words);
  await shots(p, 'phrase-check');
  await p.page.click('#check-ok');
  await toastSays(p, 'Recovery phrase checked.');
  assert.equal(await p.page.isVisible('#w-reveal'), false);
  assert.equal(await p.page.isVisible('#w-backup-warn'), false);
  assert.equal(await p.page.evaluate((w) => document.body.textContent.includes(w), words.join(' ')), false);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_phrase_unchecked')), null);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('the phrase check: a wrong word is named, skip leaves a reminder until passed from Backup', async () => {
  const p = await open();
  const words = await createWallet(p);
  await p.page.click('#w-reveal-done');
  const asked = await answerCheck(p, words, 1);
  await p.page.click('#check-ok');
  assert.equal(await p.text('check-msg'), `Word ${asked[1]} is not right.`);
  assert.equal(await p.page.isVisible('#check-1'), true, 'the check stays open');

  log('skip: the wallet opens marked not backed up');
  await p.page.click('#check-skip');
  await waitFor(p.page, 'the new phrase to be hidden', () => document.getElementById('w-reveal').hidden);
  const reminder = "This wallet's recovery phrase has not been checked. Without it the funds are lost.";
  assert.equal(await p.text('w-backup-warn'), reminder);
  await p.page.click('#nav-dash');
  assert.equal(await p.page.isVisible('#d-backup-warn'), true);
  assert.match(await p.text('d-backup-warn'), /has not been checked/);

  log('stored per wallet: lock and unlock keep the reminder');
  await p.page.click('#nav-wallet');
  await p.page.click('#w-lock-btn');
  await p.page.fill('#w-pass', PW);
  await p.page.press('#w-pass', 'Enter');
  await toastSays(p, 'Unlocked.');
  assert.equal(await p.page.isVisible('#w-backup-warn'), true);

  log('the switch dialog: one more line, Cancel and Escape keep the wallet');
  await p.page.click('#w-switch-btn');
  await p.page.waitForSelector('dialog.dlg.danger[open]');
  assert.deepEqual(await p.page.$$eval('dialog.dlg[open] p', (ps) => ps.map((e) => e.textContent)), [
    'Import or create a different wallet? Make sure your current recovery phrase is backed up first, ' +
      'this device will replace it.',
    reminder,
  ]);
  assert.equal(await p.page.evaluate(() => document.activeElement.textContent), 'Cancel');
  await shots(p, 'switch');
  await p.page.keyboard.press('Escape');
  await noDialogOpen(p.page);
  assert.equal(await p.page.isVisible('#w-view'), true);
  await p.page.click('#w-switch-btn');
  await p.page.waitForSelector('dialog.dlg[open]');
  await p.page.keyboard.press('Enter'); // on the focused Cancel
  await noDialogOpen(p.page);
  assert.equal(await p.page.isVisible('#w-view'), true);
  assert.notEqual(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')), null);

  log('Backup: the phrase in a dialog, checked there');
  await p.page.click('#w-backup-btn');
  await p.page.fill('#w-pwdlg-pass', PW);
  await p.page.press('#w-pwdlg-pass', 'Enter');
  await toastSays(p, 'Revealed. Keep it secret.');
  assert.equal(await p.page.getAttribute('#w-reveal2', 'aria-modal'), 'true');
  assert.equal(await p.page.$$eval('#w-reveal2 .phrase-cell', (e) => e.length), 24);
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'w-reveal2-hide');
  await shots(p, 'backup');
  await p.page.keyboard.press('Escape');
  await waitFor(p.page, 'the backup dialog closed and its phrase wiped', () => !document.getElementById('w-reveal2').open &&
    document.getElementById('w-reveal2-key').textContent === '', null,
  { seen: () => ({ open: document.getElementById('w-reveal2').open, words: document.getElementById('w-reveal2-key').textContent.length }) });
  assert.equal(await p.page.isVisible('#w-backup-warn'), true);

  await p.page.click('#w-backup-btn');
  await p.page.fill('#w-pwdlg-pass', PW);
  await p.page.click('#w-pwdlg-ok');
  await p.page.click('#w-reveal2-check');
  await answerCheck(p, words);
  await p.page.click('#check-ok');
  await toastSays(p, 'Recovery phrase checked.');
  assert.equal(await p.page.isVisible('#w-reveal2'), false);
  assert.equal(await p.page.isVisible('#w-backup-warn'), false);
  await p.page.click('#nav-dash');
  assert.equal(await p.page.isVisible('#d-backup-warn'), false);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
