// Labels, exports and coin control in a real browser against the fake explorer: a label on a
// transaction and on an address survives a reload, goes out in a label file and comes back into
// a fresh wallet of the same phrase; the history CSV; "available" and Send max with coins still
// maturing; the Coins view with a chosen-coins review; the earnings chart.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { screenshot, useHarness } from './harness.js';
import { toastSays } from './steps.js';
import { GOOD_DAG } from '../fixtures/fake-explorer.js';
import { addrFromPriv, deriveRange, hex, p2pk, unhex, xonly } from '../../ui/core/wallet.js';

const EXPLORER = 'http://127.0.0.1:9/explorer';
const PW = 'Correct-horse-9';
const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const MAIN = deriveRange(PHRASE, 0, 0, 1)[0].addr;
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const OTHER = addrFromPriv(new Uint8Array(32).fill(0x22));
const DAA = BigInt(GOOD_DAG.virtualDaaScore);

const ctx = useHarness();
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ balances: {}, failing: {}, utxos: {}, history: {}, submit: null, status: 0, delayMs: 0, failFirst: 0 });
});

const log = (step) => process.stderr.write(`  · ${step}\n`);
const open = () => ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, fragment: 'wallet' });
const id = (n) => n.toString(16).padStart(64, '0');

const note = (p, txid) => p.page.evaluate((t) => document.querySelector(`.w-hrow[data-txid="${t}"] .w-hlabel`)?.textContent ?? null, txid);
const rowsShown = (p) => p.page.waitForFunction(() => document.querySelectorAll('#w-history .w-hrow').length > 0, null, { timeout: 60000 });

async function importPhrase(p) {
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', PHRASE);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await toastSays(p, 'Imported. Found funds on 1 address(es).', { timeout: 30000 });
  await rowsShown(p);
}

async function download(p, button) {
  const [dl] = await Promise.all([p.page.waitForEvent('download'), p.page.click(button)]);
  return { name: dl.suggestedFilename(), text: readFileSync(await dl.path(), 'utf8') };
}

async function label(p, button, text) {
  await p.page.click(button);
  await p.page.fill('#label-dlg-input', text);
  await p.page.click('#label-dlg-ok');
  await p.page.waitForSelector('#label-dlg', { state: 'detached' });
}

const REWARD = id(0x51);
const PAY = id(0x52);
const NOW = Date.now();

test('labels survive a reload, go out in a label file and come back into a fresh wallet of the same phrase', async () => {
  ctx.ex.set({
    balances: { [MAIN]: 5321000000 },
    history: {
      [MAIN]: [
        { transaction_id: PAY, block_time: NOW - 60000, inputs: [{ previous_outpoint_address: OTHER, previous_outpoint_amount: 400000000 }],
          outputs: [{ script_public_key_address: MAIN, amount: 321000000 }, { script_public_key_address: OTHER, amount: 78980000 }] },
        { transaction_id: REWARD, block_time: NOW - 120000, inputs: [], outputs: [{ script_public_key_address: MAIN, amount: 5000000000 }] },
      ],
    },
  });
  const p = await open();
  await importPhrase(p);
  assert.equal(await note(p, REWARD), 'Mining reward');
  assert.equal(await note(p, PAY), '');

  log('a label on a payment, a label on the main address; hostile characters removed');
  await label(p, `.w-hrow[data-txid="${PAY}"] .w-hlabel-btn`, 'Rent \u202Efrom Bob');
  assert.equal(await note(p, PAY), 'Rent from Bob');
  await label(p, '#w-addr-label-btn', 'Rig payouts');
  assert.equal(await p.text('w-addr-label'), 'Rig payouts');

  log('a reload and an unlock: both still there');
  await p.page.reload();
  await p.page.fill('#w-pass', PW);
  await p.page.click('#w-unlock-btn');
  await rowsShown(p);
  assert.equal(await note(p, PAY), 'Rent from Bob');
  assert.equal(await p.text('w-addr-label'), 'Rig payouts');

  log('the label file');
  const file = await download(p, '#w-labels-export');
  assert.match(file.name, /\.jsonl$/);
  assert.deepEqual(file.text.trim().split('\n').map((l) => JSON.parse(l)).sort((a, b) => a.type.localeCompare(b.type)), [
    { type: 'addr', ref: MAIN, label: 'Rig payouts' },
    { type: 'tx', ref: PAY, label: 'Rent from Bob' },
  ]);

  log('the history as CSV: the same figures as the rows');
  const csv = await download(p, '#w-export');
  const lines = csv.text.split('\r\n');
  assert.equal(lines.length, 4);
  assert.equal(lines[1], `${new Date(NOW - 60000).toISOString()},${PAY},Received,3.21000000,,Rent from Bob,,${MAIN}`);
  assert.equal(lines[2], `${new Date(NOW - 120000).toISOString()},${REWARD},Received,50.00000000,,,Mining reward,${MAIN}`);

  log('switch, import the same phrase: no labels until the file comes back');
  await p.page.click('#w-switch-btn');
  await p.page.click('#ask-ok');
  await p.page.waitForFunction(() => !document.getElementById('w-setup').hidden);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_labels')), '{}', 'gone with the wallet');
  await importPhrase(p);
  assert.equal(await note(p, PAY), '');
  assert.equal(await p.text('w-addr-label'), '');
  const [chooser] = await Promise.all([p.page.waitForEvent('filechooser'), p.page.click('#w-labels-import')]);
  await chooser.setFiles({ name: 'labels.jsonl', mimeType: 'application/json', buffer: Buffer.from(file.text) });
  await toastSays(p, 'Imported: 2 new, 0 replaced.', { timeout: 30000 });
  assert.equal(await note(p, PAY), 'Rent from Bob');
  assert.equal(await p.text('w-addr-label'), 'Rig payouts');

  log('a file that would change a label asks first; "Keep mine" keeps it');
  const changed = `{"type":"tx","ref":"${PAY}","label":"=cmd|' /C calc'!A0"}\nnot a record\n`;
  const [again] = await Promise.all([p.page.waitForEvent('filechooser'), p.page.click('#w-labels-import')]);
  await again.setFiles({ name: 'other.jsonl', mimeType: 'application/json', buffer: Buffer.from(changed) });
  await p.page.waitForSelector('#ask-ok');
  assert.match(await p.page.textContent('dialog.ask'), /line 2: not a JSON object/);
  await p.page.click('#ask-ok');
  await p.page.waitForSelector('#labels-keep');
  await p.page.click('#labels-keep');
  await toastSays(p, 'Imported: 0 new, 0 replaced.', { timeout: 30000 });
  assert.equal(await note(p, PAY), 'Rent from Bob');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

const SPK = hex(p2pk(xonly(KEY)));
const coin = (n, amount, daa) => ({
  outpoint: { transactionId: id(n), index: n % 3 },
  utxoEntry: { amount: String(amount), blockDaaScore: String(daa), scriptPublicKey: { scriptPublicKey: SPK, version: 0 } },
});

test('available and Send max count mature coins only; the Coins view chooses and freezes; the earnings chart', async () => {
  const day = 86400000;
  const rewards = Array.from({ length: 12 }, (_, i) => ({
    transaction_id: id(0x900 + i), block_time: NOW - (i % 6) * day - 1000, inputs: [],
    outputs: [{ script_public_key_address: KEY_ADDR, amount: 5000000000 + i }],
  }));
  ctx.ex.set({
    balances: { [KEY_ADDR]: 100160000000 },
    utxos: {
      [KEY_ADDR]: [
        coin(1, 100000000, DAA - 5000n), coin(2, 30000000, DAA - 4000n), coin(3, 30000000, DAA - 201n),
        coin(4, 100000000000, DAA - 10n), // a block's reward, still maturing
      ],
    },
    history: { [KEY_ADDR]: rewards },
  });
  const p = await open();
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await toastSays(p, 'Wallet imported.', { timeout: 30000 });
  await p.page.waitForFunction(() => document.getElementById('w-avail').textContent !== '', null, { timeout: 30000 });
  assert.equal(await p.text('w-avail'), 'available: 1.5998 OVL + 1,000 OVL maturing');

  log('Send max fills in what the mature coins pay');
  await p.page.fill('#w-to', OTHER);
  await p.page.click('#w-max');
  await p.page.waitForFunction(() => document.getElementById('w-amt').value === '1.5998');
  await p.page.click('#w-send-btn');
  await p.page.waitForSelector('#review-amount');
  assert.equal(await p.text('review-amount'), '1.5998 OVL');
  assert.equal(await p.text('review-inputs'), '3');
  await p.page.click('#review-cancel');

  log('the Coins view: a row per coin, freeze one, choose one');
  await p.page.click('#w-coins-btn');
  await p.page.waitForSelector('#coins tr[data-outpoint]');
  const refs = await p.page.$$eval('#coins tr[data-outpoint]', (rows) => rows.map((r) => r.dataset.outpoint));
  assert.deepEqual(refs, [`${id(4)}:1`, `${id(1)}:1`, `${id(2)}:2`, `${id(3)}:0`], 'largest first');
  assert.equal(await p.page.isDisabled(`#coins tr[data-outpoint="${id(4)}:1"] .coin-pick`), true, 'a maturing coin cannot be chosen');
  await p.page.check(`#coins tr[data-outpoint="${id(1)}:1"] .coin-freeze`);
  await p.page.check(`#coins tr[data-outpoint="${id(3)}:0"] .coin-pick`);
  await p.page.check(`#coins tr[data-outpoint="${id(2)}:2"] .coin-pick`);
  assert.match(await p.text('coins-summary'), /chosen: 2 coins, 0\.6 OVL/);
  await screenshot(p.page, 'coins-view');
  await p.page.click('#coins-close');
  const stored = await p.page.evaluate(() => JSON.parse(localStorage.getItem('ovrel_labels')));
  assert.deepEqual(Object.values(stored), [`{"type":"output","ref":"${id(1)}:1","spendable":false}\n`]);

  log('the address book: a name for the recipient, picked again from Send');
  await p.page.click('#w-book-add');
  await p.page.waitForSelector('#book-addr-input');
  assert.equal(await p.page.inputValue('#book-addr-input'), OTHER, 'the recipient typed is offered');
  await p.page.click('#book-addr-ok');
  await p.page.fill('#book-name-input', 'Bob\u202E the builder');
  await p.page.click('#book-name-ok');
  await p.page.waitForFunction(() => !document.getElementById('w-book-pick').hidden);
  await p.page.fill('#w-to', '');
  await p.page.selectOption('#w-book-pick', OTHER);
  assert.equal(await p.page.inputValue('#w-to'), OTHER);

  log('the review of a payment from the chosen coins lists them, the name beside the whole address');
  await p.page.fill('#w-amt', '0.5');
  await p.page.click('#w-send-btn');
  await p.page.waitForSelector('#review-coins');
  assert.equal(await p.text('review-inputs'), '2');
  assert.equal(await p.text('review-to'), OTHER);
  assert.equal(await p.text('review-to-name'), 'Bob the builder');
  assert.equal(await p.text('review-coins'), `${id(3).slice(0, 12)}…${id(3).slice(-4)}:0 · 0.3 OVL\n${id(2).slice(0, 12)}…${id(2).slice(-4)}:2 · 0.3 OVL`);
  assert.equal(await p.text('review-change'), '0.0998 OVL');
  await screenshot(p.page, 'chosen-coins-review');
  await p.page.click('#review-cancel');

  log('frozen: the automatic selection leaves it, and so do "available" and Send max');
  await p.page.click('#w-refresh-btn');
  await p.page.waitForFunction(() => document.getElementById('w-avail').textContent.startsWith('available: 0.5998'), null, { timeout: 30000 });

  log('the earnings chart');
  await p.page.click('#w-earnings-load');
  await p.page.waitForFunction(() => /rewards in the last 30 days/.test(document.getElementById('w-earnings-total').textContent));
  assert.equal(await p.text('w-earnings-total'), '600.00000066 OVL from 12 rewards in the last 30 days');
  await p.page.locator('#w-earnings').scrollIntoViewIfNeeded();
  await screenshot(p.page, 'earnings-chart');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
