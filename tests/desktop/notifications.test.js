// A payment that arrives while the app sits behind another window is told by the desktop: one
// notification with the amount. While the user looks at the window, or with the switch off,
// nothing is sent. The desktop's notification service is a stand-in on a session bus of the
// test's own; a second X window takes the focus as a person switching windows would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchApp, useFolders, eventually, log } from './harness.js';
import { notificationServer, otherWindow, sessionBus, windowIdOf } from './session-bus.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';
import { addrFromPriv, unhex } from '../../ui/core/wallet.js';

const PW = 'Notify-me-please-7';
const KEY_HEX = '0f'.repeat(32);
const SENDER = addrFromPriv(unhex('5e4d'.padStart(64, '0')));
// The page looks at the newest history page every 30 seconds; a payment shows within two looks.
const PAYMENT_WAIT_MS = 75000;

const folders = useFolders();
let bus;
let server;
let other;
let ex;
let app;
before(async () => {
  bus = await sessionBus();
  server = await notificationServer(bus.env, join(folders.base, 'notifications.jsonl'));
  other = await otherWindow();
  ex = await startFakeExplorer();
});
after(async () => {
  await app?.close();
  await ex?.close();
  await other?.stop();
  await server?.stop();
  await bus?.stop();
});

// A payment of `velk` from someone else into `addr`, as the explorer lists it.
function payment(id, addr, velk) {
  return {
    transaction_id: id,
    block_time: 1765000000000,
    inputs: [{ previous_outpoint_address: SENDER, previous_outpoint_amount: velk + 20000n }],
    outputs: [{ script_public_key_address: addr, amount: velk }],
  };
}

// Every payment so far, newest first, as the explorer serves the address's history.
const listed = [];
let balance = 0n;
function pay(addr, id, velk) {
  listed.unshift(payment(id, addr, velk));
  balance += velk;
  ex.set({ history: { [addr]: [...listed] }, balances: { [addr]: balance } });
}

const PROBE = 'focus probe';
// What the stand-in was sent, less the focus probes below.
const summaries = () => server.received().filter((n) => n.summary !== PROBE).map((n) => `${n.summary} | ${n.body}`);

// Waits until the wallet's history card shows the payment `id` (its short form).
async function historyShows(id) {
  await app.waitFor(`return document.getElementById('w-history').textContent.includes(arguments[0])`,
    { timeout: PAYMENT_WAIT_MS, args: [id.slice(0, 14)] });
}

// The focus as the native side sees it: a notification it holds back says the window has it.
// A probe asked before the focus has arrived is sent, and left out of `summaries`.
async function windowFocused() {
  const probe = { kind: 'block', title: PROBE, body: '' };
  return eventually(async () => (await app.invoke('notify', probe)).value === 'held', { timeout: 10000 });
}

// A notification sent straight through the bridge once the window has lost the focus (until
// then the native side holds it back, and nothing is sent). The native side handles calls in
// order and the bus keeps a sender's messages in order, so anything the page had sent before
// arrives at the stand-in before this mark does.
async function mark(title, kind = 'ended') {
  const sent = async () => (await app.invoke('notify', { kind, title, body: '' })).value === 'sent';
  assert.ok(await eventually(sent, { timeout: 10000 }), `${title} was sent`);
  assert.ok(await eventually(() => summaries().some((s) => s.startsWith(`${title} |`))), `${title} arrived`);
}

test('a payment received behind another window is told once, with its amount', async () => {
  log('launch with a session bus and a notification service, import a wallet');
  app = await launchApp({ folders, env: { OVREL_API: ex.url, OVREL_EXPLORER: ex.url, ...bus.env } });
  await app.click('nav-wallet');
  await app.eval(`document.getElementById('w-show-import').click();
    document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY_HEX, PW);
  await app.waitForText('toast', /^(Wallet imported\.|Imported\.)/, { timeout: 60000 });
  const addr = await app.text('w-addr');
  assert.equal(addr, addrFromPriv(unhex(KEY_HEX)));
  await app.waitForText('w-history', 'No transactions on the main address.');
  for (const kind of ['payment', 'block', 'ended']) {
    assert.equal(await app.eval('return document.getElementById(arguments[0]).checked', `n-${kind}`), true, `${kind} is on`);
  }

  log('another window takes the focus; 1.5 OVL arrive');
  await other.take();
  pay(addr, 'aa'.repeat(32), 150000000n);
  assert.ok(await eventually(() => summaries().length > 0, { timeout: PAYMENT_WAIT_MS }), 'a notification was sent');
  assert.deepEqual(summaries(), ['Payment received | +1.5 OVL arrived in your wallet.']);
  const note = server.received().find((n) => n.summary === 'Payment received');
  assert.equal(note.app_name, 'OVREL Desktop');
  await historyShows('aa'.repeat(32));
  await app.waitForText('w-bal', /^1\.5\b/, { timeout: 30000 });

  log('the page looks again: the same payment is not told twice');
  const looked = ex.requests.filter((r) => r.path.endsWith('/full-transactions')).length;
  assert.ok(await eventually(() => ex.requests.filter((r) => r.path.endsWith('/full-transactions')).length > looked + 1,
    { timeout: PAYMENT_WAIT_MS }));
  await mark('mark one');
  assert.deepEqual(summaries(), ['Payment received | +1.5 OVL arrived in your wallet.', 'mark one | ']);

  log('clicking the notification brings the window to the front');
  await server.click(note.id);
  assert.ok(await windowFocused(), 'the window has the focus after the click');

  log('while the window has the focus, a payment is shown but not told');
  pay(addr, 'bb'.repeat(32), 200000000n);
  await historyShows('bb'.repeat(32));
  await other.take();
  await mark('mark two');
  assert.deepEqual(summaries().slice(1), ['mark one | ', 'mark two | ']);

  log('with the switch off, a payment behind another window is not told either');
  await app.click('nav-dash');
  await app.click('n-payment');
  assert.deepEqual(JSON.parse(await app.eval("return localStorage.getItem('ovrel_notify')")),
    { payment: false, block: true, ended: true });
  await app.click('nav-wallet');
  await other.take();
  pay(addr, 'cc'.repeat(32), 300000000n);
  await app.click('w-refresh-btn');
  await historyShows('cc'.repeat(32));
  await mark('mark three');
  assert.deepEqual(summaries(), [
    'Payment received | +1.5 OVL arrived in your wallet.', 'mark one | ', 'mark two | ', 'mark three | ',
  ]);
});

test('the window in front holds every notification back; a window behind sends it', async () => {
  const xid = await windowIdOf('OVREL Desktop');
  await other.give(xid);
  assert.ok(await windowFocused());
  const before = summaries().length;
  await other.take();
  await mark('Block found', 'block');
  assert.equal(summaries().length, before + 1);
  assert.equal(summaries().at(-1), 'Block found | ');
  log('an unknown kind is refused before anything is shown');
  assert.deepEqual(await app.invoke('notify', { kind: 'other', title: 't', body: 'b' }),
    { rejected: 'unknown notification kind "other": it is payment, block or ended', type: 'string' });
});
