// Payments asked for and paid by link, in a real browser: the Request card writes the link and
// its QR code for the open wallet; a link that reaches the page fills Send and stops at the
// review (nothing is submitted unless the user sends), waits for a wallet when none is open, and
// a malformed or foreign link fills nothing.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { screenshot, useHarness, waitFor } from './harness.js';
import { gone, toastSays } from './steps.js';
import { addrFromPriv, encodeAddress, hex, p2pk, unhex, xonly } from '../../ui/core/wallet.js';

const PW = 'Correct-horse-9';
const KEY_HEX = '0f'.repeat(32);
const KEY = unhex(KEY_HEX);
const KEY_ADDR = addrFromPriv(KEY);
const PAYEE = addrFromPriv(new Uint8Array(32).fill(0x22));
const LINK = `${PAYEE}?amount=1.5&label=Rig%20parts`;

const ctx = useHarness();
beforeEach(() => {
  ctx.ex.requests.length = 0;
  const coin = {
    outpoint: { transactionId: '1'.repeat(64), index: 0 },
    utxoEntry: { amount: '500000000', blockDaaScore: '1000',
      scriptPublicKey: { scriptPublicKey: hex(p2pk(xonly(KEY))), version: 0 } },
  };
  ctx.ex.set({
    dag: { virtualDaaScore: 81234567, difficulty: 1 },
    balances: { [KEY_ADDR]: 500000000 }, utxos: { [KEY_ADDR]: [coin] }, history: {}, submit: null, status: 0,
  });
});

async function importKey(p) {
  await p.page.click('#nav-wallet');
  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.press('#w-imppass', 'Enter');
  await toastSays(p, 'Wallet imported.');
}

// The page's own handler for a link handed to the app; not awaited, as it settles only once the
// review it may open is closed.
const openLink = (p, link) => p.page.evaluate(async (l) => {
  const { openPaymentLink } = await import('./screens/wallet/request.js');
  openPaymentLink(l);
}, link);

const open1000 = () => ctx.h.open({ api: ctx.ex.url });

// What a Send or a link came to: the amount the review shows (without " OVL"), its dialog then
// cancelled, or null when the page refused it with a red message and no review.
async function reviewOrRefusal(p) {
  const handle = await p.page.waitForFunction(() => {
    if (document.getElementById('review')?.open) return 'review';
    const t = document.getElementById('toast');
    return t.classList.contains('show') && t.classList.contains('err') ? 'refused' : null;
  }, null, { timeout: 30000 });
  const what = await handle.jsonValue();
  if (what === 'refused') {
    await p.page.evaluate(() => { document.getElementById('toast').className = 'toast'; });
    return null;
  }
  const amount = (await p.text('review-amount')).replace(/ OVL$/, '');
  await p.page.click('#review-cancel');
  await p.page.waitForFunction(() => document.getElementById('review') === null);
  return amount;
}

const sendFields = (p) => p.page.evaluate(() => [document.getElementById('w-to').value,
  document.getElementById('w-amt').value]);

test('the Request card writes the link and its QR code for the open wallet', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  await importKey(p);
  assert.equal(await p.text('w-req-link'), '');
  assert.equal(await p.page.isDisabled('#w-req-copy'), true);

  await p.page.fill('#w-req-amt', '1.5');
  await p.page.fill('#w-req-label', 'Rig parts');
  const want = `${KEY_ADDR}?amount=1.5&label=Rig%20parts`;
  assert.equal(await p.text('w-req-link'), want);
  assert.equal(await p.text('w-req-hint'), '');
  // The code is drawn: dark modules on the white canvas.
  await waitFor(p.page, 'dark modules on the Request QR canvas', () => {
    const c = document.getElementById('w-req-qr');
    if (c.hidden) return false;
    const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < px.length; i += 4) if (px[i] < 50) return true;
    return false;
  }, null, { seen: () => ({ canvasHidden: document.getElementById('w-req-qr').hidden }) });
  await p.page.click('#w-req-copy');
  await toastSays(p, 'Payment link copied.');
  await p.page.locator('.w-request').scrollIntoViewIfNeeded();
  await screenshot(p.page, 'wallet-request-card');

  await p.page.fill('#w-req-amt', '1.123456789');
  assert.equal(await p.text('w-req-link'), '');
  assert.equal(await p.text('w-req-hint'), 'At most 8 decimal places.');
  assert.equal(await p.page.isDisabled('#w-req-copy'), true);
  assert.equal(await p.page.isHidden('#w-req-qr'), true);

  await p.page.fill('#w-req-amt', '2');
  await p.page.click('#w-lock-btn');
  assert.equal(await p.text('w-req-link'), '', 'a locked wallet leaves no request on the screen');
  assert.equal(await p.page.inputValue('#w-req-amt'), '');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a link with no wallet open waits for one, then fills Send and stops at the review', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  await openLink(p, LINK);
  await toastSays(p, 'Open a wallet to pay this request.');
  assert.equal(await p.page.isVisible('#tab-wallet'), true);

  await importKey(p);
  await p.page.waitForSelector('#review[open]');
  assert.deepEqual(await sendFields(p), [PAYEE, '1.5']);
  assert.equal(await p.text('review-to'), PAYEE);
  assert.equal(await p.text('review-amount'), '1.5 OVL');
  assert.equal(await p.text('review-note'), 'Rig parts');
  await p.page.click('#review-cancel');
  await gone(p.page, 'review');
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0, 'nothing was sent');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('with a wallet open a link goes to the review; a bad link fills nothing', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  await importKey(p);

  const bad = [
    [`${PAYEE}?amount=1.5&amount=2`, 'This payment link is malformed.'],
    ['ovrel:not-an-address', 'This payment link is not for an OVREL address.'],
    [`${encodeAddress('other', new Uint8Array(32).fill(0x22), 0).replace('other:', 'ovrel:other:')}?amount=1`,
      'This payment link is not for an OVREL address.'],
    [`${PAYEE}?amount=1e3`, 'This payment link asks for an amount that is not a valid OVL figure.'],
  ];
  for (const [link, message] of bad) {
    await openLink(p, link);
    // Said in a toast and in the line that stays until dismissed.
    await toastSays(p, `A payment link was not opened. ${message}`);
    assert.equal(await p.page.isVisible('#w-links-msg'), true);
    assert.equal(await p.page.$eval('#w-links-msg-text', (e) => e.lastElementChild.textContent),
      `A payment link was not opened. ${message}`);
    assert.deepEqual(await sendFields(p), ['', ''], link);
    assert.equal(await p.page.$('#review'), null, link);
  }

  await openLink(p, `${PAYEE}?amount=1&label=${'x'.repeat(2048)}`);
  await toastSays(p, 'A payment link was not opened. This payment link is longer than 2048 characters, too long to ' +
    'be a payment request.');
  assert.equal(await p.page.$$eval('#w-links-msg-text p', (ps) => ps.length), 4, 'only the latest few lines stay');
  await p.page.click('#w-links-msg-close');
  assert.equal(await p.page.isVisible('#w-links-msg'), false);

  // Without an amount the form waits for one; nothing opens by itself.
  await openLink(p, `${PAYEE}?label=Tip`);
  await toastSays(p, 'Enter the amount to pay, then Send.');
  assert.deepEqual(await sendFields(p), [PAYEE, '']);
  assert.equal(await p.page.$('#review'), null);

  await openLink(p, LINK);
  await p.page.waitForSelector('#review[open]');
  assert.deepEqual(await sendFields(p), [PAYEE, '1.5']);
  assert.equal(await p.text('review-note'), 'Rig parts');
  // A second request while this one is under review leaves the form as it is.
  await openLink(p, `${KEY_ADDR}?amount=3`);
  await toastSays(p, 'Finish or cancel the payment under review, then open the link again.');
  assert.deepEqual(await sendFields(p), [PAYEE, '1.5']);
  await p.page.keyboard.press('Escape');
  await gone(p.page, 'review');

  // The note belongs to the request: once the amount is changed by hand, the review has none.
  await p.page.fill('#w-amt', '1.25');
  await p.page.click('#w-send-btn');
  await p.page.waitForSelector('#review[open]');
  assert.equal(await p.page.$('#review-note'), null);
  await p.page.click('#review-cancel');
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0, 'nothing was sent');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

// Where each of the review's figures and its Send button stand, and whether all of them are in
// the dialog's visible part and in the window.
const reviewInView = (p) => p.page.evaluate(() => {
  const dlg = document.getElementById('review');
  const box = dlg.getBoundingClientRect();
  const inView = (id) => {
    const r = document.getElementById(id).getBoundingClientRect();
    return r.top >= box.top && r.bottom <= box.bottom && r.top >= 0 && r.bottom <= window.innerHeight;
  };
  return {
    scrollTop: dlg.scrollTop,
    seen: Object.fromEntries(['review-to', 'review-amount', 'review-fee', 'review-total', 'review-ok']
      .map((id) => [id, inView(id)])),
    focus: document.activeElement?.id,
  };
});

test('a long label ending in another address, or a bidi override, cannot move the figures beside Send', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, viewport: { width: 800, height: 600 } });
  await importKey(p);
  const other = addrFromPriv(new Uint8Array(32).fill(0x33));
  // About 1,900 characters of text and then another address, the link as long as a link may be.
  const tail = `\r\n\u0007\u001bRecipient ${other}`;
  const head = `${PAYEE}?amount=0.1&label=`;
  const filler = 'Thank_you_for_your_order._All_parts_ship_within_the_week._'.repeat(40)
    .slice(0, 2048 - head.length - encodeURIComponent(tail).length);
  const longLabel = `${filler}${tail}`;
  assert.equal(`${head}${encodeURIComponent(longLabel)}`.length, 2048);
  const allSeen = { 'review-to': true, 'review-amount': true, 'review-fee': true, 'review-total': true,
    'review-ok': true };

  await openLink(p, `${head}${encodeURIComponent(longLabel)}`);
  await p.page.waitForSelector('#review[open]');
  assert.deepEqual(await reviewInView(p), { scrollTop: 0, seen: allSeen, focus: 'review-cancel' });
  assert.equal(await p.text('review-to'), PAYEE);
  assert.equal(await p.text('review-amount'), '0.1 OVL');
  const shown = await p.text('review-note');
  assert.equal([...shown].length <= 100, true, shown);
  assert.equal(shown.endsWith('…'), true);
  assert.equal(shown.includes(other), false, 'the other address is not beside the figures');
  // The whole note is there on demand, cleaned, and the figures stay in view.
  const whole = `${filler} Recipient ${other}`;
  assert.equal(await p.page.getAttribute('#review-note', 'title'), whole);
  await p.page.click('.dlg-note-toggle');
  assert.equal(await p.text('review-note'), whole);
  assert.equal(await p.page.getAttribute('.dlg-note-toggle', 'aria-expanded'), 'true');
  assert.deepEqual((await reviewInView(p)).seen, allSeen);
  await screenshot(p.page, 'review-long-label');
  await p.page.click('#review-cancel');
  await p.page.waitForFunction(() => document.getElementById('review') === null);

  await openLink(p, `${PAYEE}?amount=0.1&label=${encodeURIComponent('Refund \u202eLVO 0005 ot pu\u0000')}`);
  await p.page.waitForSelector('#review[open]');
  assert.equal(await p.text('review-note'), 'Refund LVO 0005 ot pu');
  assert.equal(await p.page.$eval('#review-note', (e) => [e.tagName, getComputedStyle(e).unicodeBidi].join(' ')),
    'BDI isolate');
  assert.equal(await p.page.$('.dlg-note-toggle'), null, 'a short note needs no toggle');
  assert.deepEqual((await reviewInView(p)).seen, allSeen);
  // Nothing invisible reached the window anywhere.
  assert.equal(await p.page.evaluate(() => /[\p{Cc}\p{Cf}]/u.test(document.body.innerText.replace(/[\n\t]/g, ''))),
    false);
  await p.page.click('#review-cancel');
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0, 'nothing was sent');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('a typed amount gets the same verdict in Send, in Request and in a link', async () => {
  const p = await open1000();
  await importKey(p);
  // [typed, the velk as OVL text when it is taken as written, or null when it is refused]
  const table = [
    ['1.5', '1.5'], ['0.00000001', '0.00000001'], ['.5', '0.5'], ['002.25', '2.25'], ['4.12345678', '4.12345678'],
    ['1.123456789', null], ['1e3', null], ['1E-8', null], ['0', null], ['0.000', null], ['-1', null], ['+1', null],
    ['1,5', null], ['1.5 OVL', null], ['0x10', null], ['.', null], ['Infinity', null],
  ];
  const verdicts = [];
  for (const [typed, want] of table) {
    await p.page.fill('#w-req-amt', typed);
    const requestLink = await p.text('w-req-link');
    const request = requestLink === '' ? null : requestLink.match(/amount=([^&]*)/)[1];

    await p.page.fill('#w-to', PAYEE);
    await p.page.fill('#w-amt', typed);
    await p.page.click('#w-send-btn');
    const send = await reviewOrRefusal(p);

    await p.page.fill('#w-amt', '');
    await openLink(p, `${PAYEE}?amount=${encodeURIComponent(typed)}`);
    const link = await reviewOrRefusal(p);
    verdicts.push([typed, request, send, link]);
  }
  assert.deepEqual(verdicts, table.map(([typed, want]) => [typed, want, want, want]));
  assert.equal(ctx.ex.requests.filter((r) => r.method === 'POST').length, 0, 'nothing was sent');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
