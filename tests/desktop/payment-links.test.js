// Payment links in the real app: `ovrel-desktop 'ovrel:…'` while a window runs hands the link to
// that window, which fills Send and stops at the review; the second process ends at once. A
// malformed link says so and fills nothing. An app started with a link opens it once its page
// has loaded, and waits for a wallet when none is open.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { launchApp, useFolders, log, BINARY, shotFile } from './harness.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';
import { addrFromPriv, hex, p2pk, unhex, xonly } from '../../ui/core/wallet.js';

const PW = 'Desk-top-wallet-7';
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const PAYEE = addrFromPriv(new Uint8Array(32).fill(0x22));
const LINK = `${PAYEE}?amount=1.5&label=Rig%20parts`;

const cleanups = [];
let ex;
before(async () => {
  const coin = {
    outpoint: { transactionId: '1'.repeat(64), index: 0 },
    utxoEntry: { amount: '500000000', blockDaaScore: '1000',
      scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
  };
  ex = await startFakeExplorer({ balances: { [KEY_ADDR]: 500000000 }, utxos: { [KEY_ADDR]: [coin] } });
});
after(async () => {
  for (const c of cleanups.reverse()) await c();
  await ex?.close();
});

const hasDbus = (() => {
  try { execFileSync('dbus-daemon', ['--version'], { stdio: 'ignore' }); return true; } catch { return false; }
})();

// A session bus of the test's own, gone when the test ends: it carries the hand-over.
async function sessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  cleanups.push(async () => { daemon.kill('SIGTERM'); });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    daemon.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    daemon.on('exit', () => reject(new Error('dbus-daemon ended')));
  });
  return { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: undefined, NO_AT_BRIDGE: '1' };
}

async function launch(env, args = []) {
  const folders = useFolders();
  const app = await launchApp({ folders, env: { OVREL_API: ex.url, OVREL_EXPLORER: ex.url, ...env }, args });
  cleanups.push(() => app.close());
  return app;
}

// The binary as the desktop runs it for a link: same data folder and session, the link its argument.
function secondLaunch(app, env, link) {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, [link], {
      env: { ...process.env, XDG_DATA_HOME: app.folders.dataHome, OVREL_RESOURCE_DIR: app.folders.resources, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`the second launch did not end: ${stderr}`)); }, 15000);
    child.on('exit', (status) => { clearTimeout(timer); resolve({ status, stderr }); });
  });
}

async function importKey(app) {
  await app.click('nav-wallet');
  await app.waitFor("return !document.getElementById('w-setup').hidden");
  await app.eval(`document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY_HEX, PW);
  await app.waitForText('toast', 'Wallet imported.', { timeout: 60000 });
}

const sendFields = (app) => app.eval("return [document.getElementById('w-to').value, document.getElementById('w-amt').value]");

async function reviewShowsTheRequest(app) {
  await app.waitFor("return document.getElementById('review')?.open === true", { timeout: 60000 });
  assert.deepEqual(await sendFields(app), [PAYEE, '1.5']);
  assert.equal(await app.text('review-to'), PAYEE);
  assert.equal(await app.text('review-amount'), '1.5 OVL');
  assert.equal(await app.text('review-note'), 'Rig parts');
  assert.equal(await app.eval('return document.activeElement.id'), 'review-cancel');
}

const posts = () => ex.requests.filter((r) => r.method === 'POST').length;

test('a second launch with a link fills Send in the running window and opens the review', { skip: !hasDbus && 'no dbus-daemon' }, async () => {
  const bus = await sessionBus();
  const env = { OVREL_API: ex.url, OVREL_EXPLORER: ex.url, ...bus };
  const app = await launch(bus);
  await importKey(app);

  log('ovrel-desktop with a payment link, same data folder and session');
  const second = await secondLaunch(app, env, LINK);
  assert.equal(second.status, 0, second.stderr);
  await reviewShowsTheRequest(app);
  await app.screenshot(shotFile('ovrel-desktop-payment-link-review.png'));
  await app.click('review-cancel');
  await app.waitFor("return document.getElementById('review') === null");
  assert.equal(posts(), 0, 'nothing was sent');

  log('a malformed link: the message, nothing filled');
  await app.eval("for (const id of ['w-to', 'w-amt']) document.getElementById(id).value = '';");
  const bad = await secondLaunch(app, env, `${PAYEE}?amount=1.5&amount=2`);
  assert.equal(bad.status, 0, bad.stderr);
  await app.waitForText('toast', 'A payment link was not opened. This payment link is malformed.');
  assert.deepEqual(await sendFields(app), ['', '']);
  assert.equal(await app.eval("return document.getElementById('review')"), null);

  log('an amount that is not an OVL figure: the message, nothing filled');
  const badAmount = await secondLaunch(app, env, `${PAYEE}?amount=1e3`);
  assert.equal(badAmount.status, 0, badAmount.stderr);
  await app.waitForText('toast', 'A payment link was not opened. This payment link asks for an amount that is not a ' +
    'valid OVL figure.');
  assert.deepEqual(await sendFields(app), ['', '']);
  assert.equal(posts(), 0);
});

test('an app started with a link asks for a wallet, then opens the review', async () => {
  const app = await launch({}, [LINK]);
  await app.waitForText('toast', 'Open a wallet to pay this request.');
  assert.equal(await app.shown('tab-wallet'), true);
  await importKey(app);
  await reviewShowsTheRequest(app);
  await app.click('review-cancel');
  assert.equal(posts(), 0, 'nothing was sent');
  // Taken once: a reload of the page does not open it again.
  assert.deepEqual(await app.invoke('take_payment_links'),
    { value: { links: [], too_long: 0, too_many: 0, kept: 8 } });
});

// Whether the review's figures and its Send button are all in the dialog's visible part and in
// the window, the dialog at its top; and whether anything invisible reached the window.
const reviewInView = (app) => app.eval(`const dlg = document.getElementById('review');
  const box = dlg.getBoundingClientRect();
  const seen = ['review-to', 'review-amount', 'review-fee', 'review-total', 'review-ok'].every((id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return r.top >= box.top && r.bottom <= box.bottom && r.top >= 0 && r.bottom <= innerHeight;
  });
  const invisible = /[\\p{Cc}\\p{Cf}]/u.test(document.body.innerText.replace(/[\\n\\t]/g, ''));
  return { top: dlg.scrollTop, seen, invisible, focus: document.activeElement.id };`);

test('links that would mislead: the review shows the link\'s own recipient and amount beside Send, and lost links are said', async () => {
  const other = addrFromPriv(new Uint8Array(32).fill(0x33));
  const head = `${PAYEE}?amount=0.1&label=`;
  const tail = encodeURIComponent(`\r\n\u0000\u001b[2J\u0007Recipient ${other}`);
  const long = `${head}${'Order_confirmed._Parts_ship_this_week._'.repeat(60)}`.slice(0, 2048 - tail.length) + tail;
  const tooLong = `${PAYEE}?amount=1&label=${'x'.repeat(2048)}`;
  const burst = Array.from({ length: 29 }, (_, i) => `${KEY_ADDR}?amount=${i + 1}`);
  log('the app is started with a link over the limit, a burst of 29, and last one with a long label');
  const app = await launch({}, [tooLong, ...burst, long]);
  await app.waitFor("return !document.getElementById('w-links-msg').hidden");
  const lines = await app.eval("return [...document.querySelectorAll('#w-links-msg-text p')].map((p) => p.textContent)");
  assert.deepEqual(lines, [
    '1 payment link was refused: longer than 2048 characters, too long to be a payment request.',
    '22 payment links were not opened: too many arrived at once and only the latest 8 are kept. Open them again if ' +
      'you still mean to pay.',
  ]);
  await app.screenshot(shotFile('payment-links-lost.png'));

  log('a wallet opens: the review of the last link, its figures in view beside Send');
  await importKey(app);
  await app.waitFor("return document.getElementById('review')?.open === true", { timeout: 60000 });
  assert.deepEqual(await reviewInView(app), { top: 0, seen: true, invisible: false, focus: 'review-cancel' });
  assert.equal(await app.text('review-to'), PAYEE);
  assert.equal(await app.text('review-amount'), '0.1 OVL');
  const note = await app.text('review-note');
  assert.ok([...note].length <= 100 && !note.includes(other), note);
  await app.screenshot(shotFile('payment-link-long-label-review.png'));
  await app.click('review-cancel');
  await app.waitFor("return document.getElementById('review') === null");
  assert.equal(posts(), 0, 'nothing was sent');
});

test('a label with a right-to-left override shows as written, isolated, beside the link\'s own amount', async () => {
  const label = encodeURIComponent('Refund \u202eLVO 0005 ot pu\u0007');
  const app = await launch({}, [`${PAYEE}?amount=0.1&label=${label}`]);
  await app.waitForText('toast', 'Open a wallet to pay this request.');
  await importKey(app);
  await app.waitFor("return document.getElementById('review')?.open === true", { timeout: 60000 });
  assert.deepEqual(await reviewInView(app), { top: 0, seen: true, invisible: false, focus: 'review-cancel' });
  assert.equal(await app.text('review-to'), PAYEE);
  assert.equal(await app.text('review-amount'), '0.1 OVL');
  assert.equal(await app.text('review-note'), 'Refund LVO 0005 ot pu');
  assert.equal(await app.eval("const e = document.getElementById('review-note'); return `${e.tagName} ${getComputedStyle(e).unicodeBidi}`"),
    'BDI isolate');
  await app.screenshot(shotFile('payment-link-bidi-review.png'));
  await app.click('review-cancel');
  assert.equal(posts(), 0, 'nothing was sent');
});
