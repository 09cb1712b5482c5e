// The Wallet tab in a real browser against a fake explorer on loopback:
// create, lock, unlock, back up and switch; imports; history pages and a
// hostile explorer; payments with the exact submit record and rejections.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot, waitFor } from './harness.js';
import { balanceShown, countIs, textIs, textIsNot, toastSays } from './steps.js';
import {
  addrFromPriv, deriveRange, deriveRangeLegacy, hex, p2pk, privFromMnemonic, sighash, unhex, xonly,
} from '../../ui/core/wallet.js';
import { schnorr } from '../../ui/crypto-bundle.js';

const EXPLORER = 'http://127.0.0.1:9/explorer';
const PW = 'Correct-horse-9';
const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const OTHER = addrFromPriv(new Uint8Array(32).fill(0x22));

const ctx = useHarness();

// One mature coin of `amount` velk for `addr`'s key-less listing: the "available" hint counts
// the coins the builder may spend, not the balance.
const matureCoin = (n, amount) => ({
  outpoint: { transactionId: n.toString(16).padStart(64, '0'), index: 0 },
  utxoEntry: { amount: String(amount), blockDaaScore: '1000', scriptPublicKey: { scriptPublicKey: '20'.padEnd(66, '0') + 'ac', version: 0 } },
});
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ balances: {}, failing: {}, utxos: {}, history: {}, submit: null, status: 0, delayMs: 0, failFirst: 0 });
});

const log = (step) => process.stderr.write(`  · ${step}\n`);
const open = (more = {}) => ctx.h.open({ api: ctx.ex.url, explorer: EXPLORER, fragment: 'wallet', ...more });
const visible = (p, id) => p.page.isVisible(`#${id}`);
const value = (p, id) => p.page.inputValue(`#${id}`);
const panels = async (p) => {
  const out = [];
  for (const id of ['w-setup', 'w-unlock', 'w-view']) if (await visible(p, id)) out.push(id);
  return out;
};

async function importKey(p, key = KEY_HEX) {
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', key);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await toastSays(p, 'Wallet imported.');
  await balanceShown(p);
}

// The Wallet tab's controls, in the order a reader meets them on the page.
const PAGE_ORDER = [
  'w-setup', 'w-newpass', 'w-strength', 'w-newpass2', 'w-create-btn', 'w-show-import', 'w-reveal', 'w-reveal-key',
  'w-import-card', 'w-impkey', 'w-imppass', 'w-import-btn', 'w-unlock', 'w-unlock-addr', 'w-pass', 'w-unlock-btn',
  'w-unlock-switch', 'w-view', 'w-bal', 'w-addrcount', 'w-refresh-btn', 'w-lock-btn', 'w-qr', 'w-addr', 'w-copy-btn',
  'w-to', 'w-amt', 'w-send-btn', 'w-max', 'w-avail', 'w-history', 'w-histnav', 'w-hprev', 'w-hnext', 'w-hpage',
  'w-backup-btn', 'w-switch-btn', 'w-reveal2', 'w-reveal2-key',
];

test('the Wallet tab: its controls in page order', async () => {
  const p = await open();
  const ids = await p.page.evaluate((want) => [...document.querySelectorAll('#tab-wallet [id]')]
    .map((e) => e.id).filter((id) => want.includes(id)), PAGE_ORDER);
  assert.deepEqual(ids, PAGE_ORDER);
  await p.close();
});

test('create, lock, unlock, back up, switch: panels, phrases and the dashboard follow', async () => {
  const p = await open();
  assert.deepEqual(await panels(p), ['w-setup']);

  log('password rules');
  await p.page.fill('#w-newpass', 'short12');
  assert.equal(await p.text('w-strength'), 'Too short (min 8 characters)');
  await p.page.click('#w-create-btn');
  assert.equal(await toastSays(p, 'Password must be at least 8 characters.'), 'toast show err');
  await p.page.fill('#w-newpass', PW);
  assert.equal(await p.text('w-strength'), 'Strong password');
  await p.page.fill('#w-newpass2', `${PW}x`);
  await p.page.click('#w-create-btn');
  await toastSays(p, 'Passwords do not match.');
  await p.page.fill('#w-newpass', '');
  assert.equal(await p.text('w-strength'), '');

  log('create, clicking twice');
  await p.page.fill('#w-newpass', PW);
  await p.page.fill('#w-newpass2', PW);
  await p.page.click('#w-create-btn');
  // Busy while the wallet is made: a second click does nothing.
  await p.page.click('#w-create-btn', { force: true });
  await textIsNot(p.page, 'w-reveal-key', '');
  const phrase = await p.text('w-reveal-key');
  assert.equal(phrase.split(' ').length, 24);
  const rec = JSON.parse(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')));
  assert.deepEqual(Object.keys(rec), ['v', 'type', 'salt', 'iv', 'ct', 'addr']);
  assert.equal(rec.type, 'hd');
  assert.equal(rec.addr, addrFromPriv(privFromMnemonic(phrase)));
  assert.equal(await value(p, 'w-newpass'), '');
  assert.equal(await value(p, 'w-newpass2'), '');

  log('the phrase is still in view when the toast asks to write it down');
  await toastSays(p, 'Wallet created. Write down your recovery phrase now.');
  assert.deepEqual(await panels(p), ['w-view']);
  assert.equal(await visible(p, 'w-reveal'), true);
  assert.equal(await p.page.evaluate(() => document.getElementById('w-reveal').parentElement.id), 'w-view');
  assert.equal(await p.text('w-reveal-key'), phrase);
  assert.equal(await p.text('w-addr'), rec.addr);
  const stored = await p.page.evaluate((pw) => import('./services/keystore.js').then((m) => m.loadKeystore(pw)), PW);
  assert.deepEqual(stored, { type: 'hd', mnemonic: phrase });
  await balanceShown(p);
  assert.equal(await p.text('w-bal'), '0');
  assert.equal(await p.text('w-addrcount'), '0 funded of 480 scanned');
  assert.equal(await p.text('w-avail'), '');
  await screenshot(p.page, 'wallet-created');

  log('the QR code: white quiet zone, dark finder corner');
  const px = await p.page.evaluate(() => {
    const c = document.getElementById('w-qr').getContext('2d');
    return [[2, 2], [9, 9]].map(([x, y]) => Array.from(c.getImageData(x, y, 1, 1).data.slice(0, 3)));
  });
  assert.deepEqual(px, [[255, 255, 255], [4, 20, 15]]);

  log('back up: a wrong password, then the right one');
  await p.page.click('#w-backup-btn');
  await p.page.waitForSelector('#w-pwdlg[open]');
  assert.equal(await p.text('w-pwdlg-msg'), 'Enter your password to reveal your recovery phrase / key:');
  assert.equal(await p.page.getAttribute('#w-pwdlg-pass', 'type'), 'password');
  await p.page.fill('#w-pwdlg-pass', 'not it at all');
  await p.page.press('#w-pwdlg-pass', 'Enter');
  await toastSays(p, 'Wrong password.');
  assert.equal(await visible(p, 'w-reveal2'), false);
  await p.page.click('#w-backup-btn');
  await p.page.fill('#w-pwdlg-pass', PW);
  await p.page.click('#w-pwdlg-ok');
  await toastSays(p, 'Revealed. Keep it secret.');
  assert.equal(await p.text('w-reveal2-key'), phrase);
  assert.equal(await value(p, 'w-pwdlg-pass'), '');
  // The revealed phrase sits in a modal dialog; Hide takes it away.
  await p.page.click('#w-reveal2-hide');

  log('dashboard shows the account');
  await p.page.click('#nav-dash');
  await textIs(p.page, 'd-bal', '0');
  assert.equal(await p.text('d-addr'), `${rec.addr.slice(0, 24)}…${rec.addr.slice(-6)}`);
  await p.page.click('#nav-wallet');

  log('lock takes every secret off the screen');
  await p.page.click('#w-lock-btn');
  assert.deepEqual(await panels(p), ['w-unlock']);
  assert.equal(await p.text('w-unlock-addr'), `${rec.addr.slice(0, 20)}…${rec.addr.slice(-6)}`);
  for (const id of ['w-reveal-key', 'w-reveal2-key']) assert.equal(await p.text(id), '', id);
  assert.equal(await p.page.evaluate((ph) => document.body.textContent.includes(ph), phrase), false);
  assert.equal(await p.text('d-addr'), 'Locked');
  assert.equal(await p.text('d-bal'), '-');

  log('a wrong password keeps the panel and the typed text');
  await p.page.fill('#w-pass', 'wrong password');
  await p.page.click('#w-unlock-btn');
  assert.equal(await toastSays(p, 'Wrong password.'), 'toast show err');
  assert.deepEqual(await panels(p), ['w-unlock']);
  assert.equal(await value(p, 'w-pass'), 'wrong password');
  assert.equal(await p.text('w-unlock-btn'), 'Unlock');
  assert.equal(await p.page.isEnabled('#w-unlock-btn'), true);

  log('unlock with Enter');
  await p.page.fill('#w-pass', PW);
  await p.page.press('#w-pass', 'Enter');
  await waitFor(p.page, 'the Unlock button to say it is scanning', () => document.getElementById('w-unlock-btn').textContent.startsWith('scanning'),
    null, { seen: () => document.getElementById('w-unlock-btn').textContent });
  await toastSays(p, 'Unlocked.');
  assert.equal(await value(p, 'w-pass'), '');
  assert.deepEqual(await panels(p), ['w-view']);
  assert.equal(await p.text('w-addr'), rec.addr);
  assert.equal(await visible(p, 'w-reveal'), false);

  log('switch asks first');
  await p.page.click('#w-switch-btn');
  await p.page.click('dialog.dlg[open] .btn.ghost');
  assert.deepEqual(await panels(p), ['w-view']);
  let asked = '';
  await p.page.click('#w-switch-btn');
  asked = await p.page.textContent('dialog.dlg[open] p');
  await p.page.click('dialog.dlg[open] .btn.danger');
  await toastSays(p, 'Back up done? You can now create or import another wallet.');
  assert.equal(asked, 'Import or create a different wallet? Make sure your current recovery phrase is backed up first, ' +
    'this device will replace it.');
  assert.deepEqual(await panels(p), ['w-setup']);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')), null);
  for (const id of ['w-reveal-key', 'w-reveal2-key']) assert.equal(await p.text(id), '', id);
  assert.equal(await p.text('d-addr'), 'No wallet');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('import a phrase whose funds sit on the legacy change chain', async () => {
  const legacyChange5 = deriveRangeLegacy(PHRASE, 1, 5, 1)[0].addr;
  const legacyReceive0 = deriveRangeLegacy(PHRASE, 0, 0, 1)[0].addr;
  ctx.ex.set({ balances: { [legacyChange5]: 123456789 }, utxos: { [legacyChange5]: [matureCoin(1, 123456789)] } });
  const p = await open();
  await p.page.click('#w-show-import');
  assert.equal(await visible(p, 'w-import-card'), true);
  // Typed with capitals and doubled blanks: stored as typed, used normalised.
  const typed = `  ${PHRASE.replace('winner', 'Winner').replace(' year', '  year')}\n`;
  await p.page.fill('#w-impkey', typed);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await waitFor(p.page, 'the Import button to say it is scanning', () => /^scanning /.test(document.getElementById('w-import-btn').textContent),
    null, { seen: () => document.getElementById('w-import-btn').textContent });
  assert.equal(await p.page.isDisabled('#w-import-btn'), true);
  await toastSays(p, 'Imported. Found funds on 1 address(es).');
  await balanceShown(p);
  assert.equal(await p.text('w-addr'), legacyReceive0);
  assert.equal(await p.text('w-bal'), '1.23456789');
  await p.page.waitForFunction(() => document.getElementById('w-avail').textContent !== '');
  assert.equal(await p.text('w-avail'), 'available: 1.23436789 OVL');
  // The legacy change chain ran on past index 5 by one batch.
  assert.equal(await p.text('w-addrcount'), '1 funded of 504 scanned');
  assert.equal(await p.text('w-import-btn'), 'Import');
  assert.equal(await value(p, 'w-impkey'), '');
  assert.equal(await value(p, 'w-imppass'), '');
  const rec = JSON.parse(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')));
  assert.equal(rec.addr, deriveRange(PHRASE, 0, 0, 1)[0].addr, 'the stored address is the standard one');
  const stored = await p.page.evaluate((pw) => import('./services/keystore.js').then((m) => m.loadKeystore(pw)), PW);
  assert.equal(stored.mnemonic, typed.trim());
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a refresh the explorer answers only in part keeps the balance and the main address, and says so', async () => {
  const legacyChange5 = deriveRangeLegacy(PHRASE, 1, 5, 1)[0].addr;
  const legacyReceive0 = deriveRangeLegacy(PHRASE, 0, 0, 1)[0].addr;
  const standardReceive3 = deriveRange(PHRASE, 0, 3, 1)[0].addr;
  ctx.ex.set({ balances: { [legacyChange5]: 123456789 }, utxos: { [legacyChange5]: [matureCoin(1, 123456789)] } });
  const p = await open();
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', PHRASE);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await textIs(p.page, 'w-bal', '1.23456789', { timeout: 120000 });
  assert.equal(await p.text('w-addr'), legacyReceive0);
  assert.equal(await visible(p, 'w-scanwarn'), false);

  log('the funded address and one more go unanswered');
  ctx.ex.set({ failing: { [legacyChange5]: 503, [standardReceive3]: 500 } });
  await p.page.click('#w-refresh-btn');
  const warning = 'Balance may be incomplete: the explorer could not be reached for 2 addresses.';
  await textIs(p.page, 'w-scanwarn', warning, { timeout: 120000 });
  assert.equal(await visible(p, 'w-scanwarn'), true);
  assert.equal(await p.text('w-bal'), '1.23456789');
  assert.equal(await p.text('w-addr'), legacyReceive0);
  assert.equal(await p.text('w-addrcount'), '1 funded of 504 scanned');
  await screenshot(p.page, 'wallet-incomplete');

  log('the dashboard says so too');
  assert.equal(await p.text('d-balwarn'), warning);
  assert.equal(await p.page.evaluate(() => document.getElementById('d-balwarn').hidden), false);
  assert.equal(await p.text('d-bal'), '1.23456789');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('import checks: password, key shapes, phrase length and checksum, then a raw key', async () => {
  ctx.ex.set({ balances: { [KEY_ADDR]: 150000000 }, utxos: { [KEY_ADDR]: [matureCoin(2, 150000000)] } });
  const p = await open();
  await p.page.click('#w-show-import');
  const cases = [
    ['a'.repeat(64), 'short77', 'Set a password of at least 8 characters.'],
    [`0X${KEY_HEX}`, PW, 'Enter a 12/24-word phrase or a 64-hex private key.'],
    [PHRASE.split(' ').slice(0, 11).join(' '), PW, 'Enter a 12/24-word phrase or a 64-hex private key.'],
    [`${KEY_HEX}0`, PW, 'Enter a 12/24-word phrase or a 64-hex private key.'],
    [PHRASE.replace('yellow', 'wave'), PW, 'Recovery phrase is invalid, check the words and their order.'],
    ['0'.repeat(64), PW, 'Invalid private key.'],
    ['F'.repeat(64), PW, 'Invalid private key.'],
  ];
  for (const [key, pw, message] of cases) {
    await p.page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await p.page.fill('#w-impkey', key);
    await p.page.fill('#w-imppass', pw);
    await p.page.click('#w-import-btn');
    assert.equal(await toastSays(p, message), 'toast show err', key);
    assert.equal(await p.text('w-import-btn'), 'Import');
    assert.equal(await p.page.isEnabled('#w-import-btn'), true);
    assert.deepEqual(await panels(p), ['w-setup']);
    assert.equal(await value(p, 'w-impkey'), key, 'the typed text stays for correcting');
  }
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')), null);

  log('"0x" and a valid key');
  await p.page.fill('#w-impkey', `  0x${KEY_HEX.toUpperCase()} `);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await toastSays(p, 'Wallet imported.');
  await balanceShown(p);
  assert.equal(await p.text('w-addr'), KEY_ADDR);
  assert.equal(await p.text('w-bal'), '1.5');
  assert.equal(await p.text('w-addrcount'), 'single address');
  await p.page.waitForFunction(() => document.getElementById('w-avail').textContent !== '');
  assert.equal(await p.text('w-avail'), 'available: 1.4998 OVL');
  const rec = JSON.parse(await p.page.evaluate(() => localStorage.getItem('ovrel_keystore_v2')));
  assert.equal(rec.type, 'key');
  assert.equal(rec.ct.length, 96);
  assert.equal(rec.addr, KEY_ADDR);

  log('a raw key backs up as 64 lower-case hex digits');
  await p.page.click('#w-backup-btn');
  await p.page.fill('#w-pwdlg-pass', PW);
  await p.page.click('#w-pwdlg-ok');
  await toastSays(p, 'Revealed. Keep it secret.');
  assert.equal(await p.text('w-reveal2-key'), KEY_HEX);
  // The dialog covers the Lock button: the wallet locks from elsewhere while it shows.
  await p.page.evaluate(() => import('./services/account.js').then((m) => m.lock()));
  assert.equal(await p.text('w-reveal2-key'), '');
  assert.equal(await visible(p, 'w-reveal2'), false);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

function historyOf(addr) {
  const txs = [];
  // A hostile explorer: markup in the id and in addresses.
  txs.push({
    transaction_id: `<img src=x onerror="window.__pwned=1">${'a'.repeat(30)}`,
    block_time: 1700000000000,
    outputs: [{ script_public_key_address: addr, amount: 150000000 },
      { script_public_key_address: '<b id="evil">x</b>', amount: '5' }],
    inputs: [{ previous_outpoint_address: '<script>window.__pwned=2</script>', previous_outpoint_amount: 150020005 }],
  });
  // Pays the wallet exactly what it spent.
  txs.push({ transactionId: 'b'.repeat(64), outputs: [{ script_public_key_address: addr, amount: 100 }],
    inputs: [{ previous_outpoint_address: addr, previous_outpoint_amount: 100 }] });
  // Sends 0.5 OVL away, change back, fee paid.
  txs.push({ transaction_id: 'c'.repeat(64), block_time: 1700000001000,
    outputs: [{ script_public_key_address: OTHER, amount: 50000000 }, { script_public_key_address: addr, amount: 149980000 }],
    inputs: [{ previous_outpoint_address: addr, previous_outpoint_amount: 200000000 }] });
  for (let i = 3; i < 15; i++) {
    txs.push({ transaction_id: i.toString(16).padStart(64, '0'), block_time: 1700000000000 + i,
      outputs: [{ script_public_key_address: addr, amount: 100000000 * i }], inputs: [] });
  }
  return txs;
}

test('history: exactly 15 on the first page, paging, and a hostile explorer shown as text', async () => {
  ctx.ex.set({ history: { [KEY_ADDR]: historyOf(KEY_ADDR) } });
  const p = await open();
  await importKey(p);
  await countIs(p.page, '#w-history .w-hrow', 15);
  const rows = await p.page.evaluate(() => [...document.querySelectorAll('#w-history .w-hrow')].map((r) => ({
    link: r.querySelector('a').textContent,
    href: r.querySelector('a').getAttribute('href'),
    target: r.querySelector('a').target,
    when: r.querySelector('.w-hwhen').textContent,
    amount: r.querySelector('.w-hamt').textContent,
    cls: r.querySelector('.w-hamt').className,
  })));
  const hostileId = historyOf(KEY_ADDR)[0].transaction_id;
  assert.equal(rows[0].link, `${hostileId.slice(0, 14)}…${hostileId.slice(-6)}`);
  assert.equal(rows[0].href, `${EXPLORER}/txs/${encodeURIComponent(hostileId)}`);
  assert.equal(rows[0].target, '_blank');
  assert.equal(rows[0].amount, '+1.5 OVL');
  assert.equal(rows[0].cls, 'w-hamt in');
  assert.equal(rows[0].when, `Received · ${await p.page.evaluate(() => new Date(1700000000000).toLocaleString())}`);
  assert.equal(rows[1].amount, '+0 OVL');
  assert.equal(rows[1].when, 'Received · ');
  assert.equal(rows[1].cls, 'w-hamt in');
  assert.equal(rows[2].amount, '\u22120.5002 OVL');
  assert.equal(rows[2].cls, 'w-hamt out');
  assert.match(rows[2].when, /^Sent · ./);
  assert.equal(rows[14].amount, '+14 OVL');
  assert.deepEqual(await p.page.evaluate(() => [
    document.querySelectorAll('#w-history img, #w-history b, #w-history script').length, window.__pwned ?? null]), [0, null]);
  assert.equal(await p.page.evaluate(() => document.getElementById('evil')), null);
  assert.equal(await visible(p, 'w-histnav'), true);
  assert.equal(await p.text('w-hpage'), 'page 1');
  assert.equal(await p.page.isDisabled('#w-hprev'), true);
  assert.equal(await p.page.isEnabled('#w-hnext'), true);
  await screenshot(p.page, 'wallet-history');

  log('the next page is empty');
  await p.page.click('#w-hnext');
  await textIs(p.page, 'w-history', 'No transactions on this page.');
  assert.equal(await visible(p, 'w-histnav'), true);
  assert.equal(await p.page.isEnabled('#w-hprev'), true);
  assert.equal(await p.page.isDisabled('#w-hnext'), true);
  const asked = ctx.ex.requests.filter((r) => r.path.endsWith('/full-transactions')).map((r) => r.query);
  assert.equal(asked.at(-1), '?limit=15&offset=15&resolve_previous_outpoints=light');

  log('back, and Refresh returns to the first page');
  await p.page.click('#w-hprev');
  await countIs(p.page, '#w-history .w-hrow', 15);
  await p.page.click('#w-hnext');
  await textIs(p.page, 'w-hpage', 'page 2');
  await p.page.click('#w-refresh-btn');
  await countIs(p.page, '#w-history .w-hrow', 15);
  assert.equal(await p.text('w-hpage'), 'page 1');

  log('an explorer that fails: the empty-list text, no navigation');
  ctx.ex.set({ status: 500 });
  await p.page.click('#w-refresh-btn');
  await textIs(p.page, 'w-history', 'No transactions on the main address.', { timeout: 20000 });
  assert.equal(await visible(p, 'w-histnav'), false);
  await textIs(p.page, 'w-bal', 'offline', { timeout: 20000 });
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('history: a payment that arrives adds its row and the rows drawn move down; a page of new ones makes no element', async () => {
  const older = historyOf(KEY_ADDR).slice(2);
  ctx.ex.set({ history: { [KEY_ADDR]: older } });
  const p = await open();
  await importKey(p);
  await countIs(p.page, '#w-history .w-hrow', older.length);
  await p.page.evaluate(() => document.querySelectorAll('#w-history .w-hrow').forEach((r, i) => { r.drawnAs = i; }));

  log('two payments arrive; the background check draws the first page again, quietly');
  const arrived = [1, 2].map((n) => ({ transaction_id: `${'f'.repeat(63)}${n}`, block_time: 1700000100000 + n,
    outputs: [{ script_public_key_address: KEY_ADDR, amount: 7 }], inputs: [] }));
  ctx.ex.set({ history: { [KEY_ADDR]: [...arrived, ...older] } });
  await p.page.evaluate(async () => (await import('./screens/wallet/history.js')).refreshHistory({ quiet: true }));
  await countIs(p.page, '#w-history .w-hrow', older.length + 2);
  const rows = await p.page.evaluate(() => [...document.querySelectorAll('#w-history .w-hrow')]
    .map((r) => [r.dataset.txid, r.drawnAs ?? 'new']));
  assert.deepEqual(rows, [...arrived.map((t) => [t.transaction_id, 'new']), ...older.map((t, i) => [t.transaction_id ?? t.transactionId, i])]);
  assert.equal(await p.page.textContent('#w-history .w-hrow .w-hamt'), '+0.00000007 OVL');

  log('a page of nothing but new payments: the rows drawn are written over, none is made');
  const page = Array.from({ length: 15 }, (_, n) => ({ transaction_id: `${'e'.repeat(62)}${n.toString(16).padStart(2, '0')}`,
    block_time: 1700000200000 + n, outputs: [{ script_public_key_address: KEY_ADDR, amount: 100 + n }], inputs: [] }));
  ctx.ex.set({ history: { [KEY_ADDR]: page } });
  await p.page.evaluate(() => document.querySelectorAll('#w-history, #w-history *').forEach((el) => { el.drawnBefore = true; }));
  await p.page.evaluate(async () => (await import('./screens/wallet/history.js')).refreshHistory({ quiet: true }));
  await waitFor(p.page, 'the new page', (id) => document.querySelector('#w-history .w-hrow')?.dataset.txid === id, page[0].transaction_id);
  assert.deepEqual(await p.page.evaluate(() => [...document.querySelectorAll('#w-history .w-hrow')].map((r) => r.dataset.txid)),
    page.map((t) => t.transaction_id));
  assert.equal(await p.page.evaluate(() => [...document.querySelectorAll('#w-history *')].filter((el) => !el.drawnBefore).length), 0);
  assert.equal(await p.page.textContent(`.w-hrow[data-txid="${page[3].transaction_id}"] .w-hamt`), '+0.00000103 OVL');

  log('a row written over labels the payment it shows now');
  await p.page.click(`.w-hrow[data-txid="${page[3].transaction_id}"] .w-hlabel-btn`);
  await p.page.fill('#label-dlg-input', 'Rent');
  await p.page.click('#label-dlg-ok');
  await p.page.waitForSelector('#label-dlg', { state: 'detached' });
  assert.equal(await p.page.textContent(`.w-hrow[data-txid="${page[3].transaction_id}"] .w-hlabel`), 'Rent');
  assert.equal(await p.page.textContent(`.w-hrow[data-txid="${page[4].transaction_id}"] .w-hlabel`) === 'Rent', false);
  await p.page.locator(`.w-hrow[data-txid="${page[3].transaction_id}"]`).scrollIntoViewIfNeeded();
  await screenshot(p.page, 'wallet-history-written-over');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

const TXID = (n) => n.toString(16).padStart(64, '0');
const coin = (n, amount, daa) => ({
  outpoint: { transactionId: TXID(n), index: n % 2 },
  utxoEntry: { amount: String(amount), blockDaaScore: String(daa),
    scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
});

test('send: the exact submit record, success, rejections and checks', async () => {
  const dag = 81234567;
  ctx.ex.set({
    dag: { virtualDaaScore: dag, difficulty: 1 },
    balances: { [KEY_ADDR]: 150000000 },
    // The largest coin is too young to spend; the next one covers the payment.
    utxos: { [KEY_ADDR]: [coin(1, 50000000, 1000), coin(2, 100000000, 1000), coin(3, 900000000, dag - 200)] },
  });
  let body = null;
  ctx.ex.set({ submit: (b) => { body = b; return { status: 200, body: { transactionId: 'd'.repeat(64) } }; } });
  const p = await open();
  await importKey(p);

  log('checks before anything is fetched');
  const checks = [
    ['', '', 'Enter a recipient and amount.'],
    ['', '1', 'Enter a recipient address.'],
    [OTHER, '', 'Enter an amount.'],
    [OTHER, '0', 'Enter an amount above 0.'],
    [OTHER, '1,5', 'Use a point for decimals, as in 1.5.'],
    [OTHER, '1e3', 'Write the amount in plain digits, without an exponent such as "e3".'],
    [`${OTHER.slice(0, -1)}${OTHER.endsWith('q') ? 'p' : 'q'}`, '1', 'Invalid recipient address.'],
  ];
  for (const [to, amt, message] of checks) {
    await p.page.fill('#w-to', to);
    await p.page.fill('#w-amt', amt);
    await p.page.click('#w-send-btn');
    assert.equal(await toastSays(p, message), 'toast show err', `${to} ${amt}`);
  }
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0);

  log('send 0.29 OVL, a float would make it 28999999 velk');
  await p.page.fill('#w-to', `  ${OTHER} `);
  await p.page.fill('#w-amt', '0.29');
  await p.page.click('#w-send-btn');
  assert.equal(await p.text('w-send-btn'), 'Sending…');
  await p.page.click('#review-ok');
  assert.equal(await toastSays(p, `Sent. Tx ${'d'.repeat(16)}…dddddd`), 'toast show ok');
  assert.equal(await p.text('w-send-btn'), 'Send');
  assert.equal(await value(p, 'w-to'), '');
  assert.equal(await value(p, 'w-amt'), '');
  const post = ctx.ex.requests.find((r) => r.method === 'POST');
  assert.equal(post.path, '/transactions');
  const sent = JSON.parse(body);
  const sig = sent.transaction.inputs[0].signatureScript;
  const toScript = hex(p2pk(xonly(new Uint8Array(32).fill(0x22))));
  const changeScript = hex(p2pk(xonly(KEY)));
  assert.equal(body, '{"transaction":{"version":0,"inputs":[{"previousOutpoint":{"transactionId":"' + TXID(2) +
    '","index":0},"signatureScript":"' + sig + '","sequence":0,"sigOpCount":1}],"outputs":[{"amount":29000000,' +
    '"scriptPublicKey":{"version":0,"scriptPublicKey":"' + toScript + '"}},{"amount":70980000,"scriptPublicKey":' +
    '{"version":0,"scriptPublicKey":"' + changeScript + '"}}],"lockTime":0,"subnetworkId":"' + '0'.repeat(40) +
    '"},"allowOrphan":false}');
  // The signature verifies against the signing hash of what was sent.
  const tx = {
    version: 0, lockTime: 0n, gas: 0n, subnetworkId: new Uint8Array(20),
    inputs: [{ prevTxId: TXID(2), prevIndex: 0, sequence: 0n, sigOpCount: 1, amount: 100000000n,
      prevScriptVersion: 0, prevScript: p2pk(xonly(KEY)) }],
    outputs: [{ value: 29000000n, scriptVersion: 0, script: unhex(toScript) },
      { value: 70980000n, scriptVersion: 0, script: unhex(changeScript) }],
  };
  assert.match(sig, /^41[0-9a-f]{128}01$/);
  assert.equal(schnorr.verify(unhex(sig.slice(2, 130)), sighash(tx, 0), xonly(KEY)), true);
  // 3.5 s later the balance and history are asked again.
  const before = ctx.ex.requests.length;
  await new Promise((r) => setTimeout(r, 4000));
  const later = ctx.ex.requests.slice(before).map((r) => r.path);
  assert.ok(later.some((x) => x.endsWith('/balance')) && later.some((x) => x.endsWith('/full-transactions')), later.join());

  log('rejections: a detail with markup, an answer without one, a success status without an id');
  const detail = `<b id="evil">bad</b> ${'x'.repeat(200)}`;
  const rejections = [
    [{ status: 400, body: { detail } }, `Rejected: ${detail.slice(0, 120)}`],
    [{ status: 500, body: { error: 'nope', code: 12345678901234567890n } }, 'Rejected: {"error":"nope","code":12345678901234567890}'],
    [{ status: 200, body: { accepted: true } }, 'Rejected: {"accepted":true}'],
    [{ status: 502, body: 'Bad gateway, not JSON' }, 'Rejected: {}'],
  ];
  for (const [answer, message] of rejections) {
    ctx.ex.set({ submit: () => answer });
    await p.page.fill('#w-to', OTHER);
    await p.page.fill('#w-amt', '0.1');
    await p.page.click('#w-send-btn');
    await p.page.click('#review-ok');
    assert.equal(await toastSays(p, message), 'toast show err');
    assert.equal(await value(p, 'w-amt'), '0.1', 'a rejected send keeps its fields');
  }
  assert.equal(await p.page.evaluate(() => document.getElementById('evil')), null);

  log('builder and explorer failures');
  await p.page.fill('#w-amt', '2');
  await p.page.click('#w-send-btn');
  await toastSays(p, 'Error: Insufficient mature balance.');
  await p.page.fill('#w-amt', '0.000000001');
  await p.page.click('#w-send-btn');
  await toastSays(p, 'At most 8 decimal places.');
  ctx.ex.set({ dag: null });
  await p.page.fill('#w-amt', '0.1');
  await p.page.click('#w-send-btn');
  await toastSays(p, 'Error: HTTP 404');
  assert.equal(await p.page.isEnabled('#w-send-btn'), true);

  log('send max counts the mature coins, so it needs the DAA score: without one it says so');
  await p.page.click('#w-max');
  await toastSays(p, 'Error: the explorer could not be reached for your coins.');
  assert.equal(await value(p, 'w-amt'), '0.1', 'nothing filled in');
  assert.equal(await p.page.evaluate(() => document.getElementById('review')), null);

  log('send max writes the exact decimal of the mature coins, the young one left out');
  ctx.ex.set({ dag: { virtualDaaScore: dag, difficulty: 1 } });
  await p.page.click('#w-max');
  await p.page.waitForFunction(() => document.getElementById('w-amt').value === '1.4998');
  // Send max only fills the amount: no payment is built, no review opens.
  assert.equal(await p.page.isEnabled('#w-send-btn'), true);
  assert.equal(await p.page.evaluate(() => document.getElementById('review')), null);
  ctx.ex.set({ balances: { [KEY_ADDR]: 20000 } });
  await p.page.click('#w-refresh-btn');
  await textIs(p.page, 'w-bal', '0.0002');
  await p.page.click('#w-max');
  await toastSays(p, 'Not enough balance to send.');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
