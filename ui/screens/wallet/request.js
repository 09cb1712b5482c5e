// Payments asked for and paid by link. The Request card turns an amount and a label into a
// payment link (text and QR code) for the wallet's receive address; a link that reaches the app
// fills the Send form and opens the review, and waits for a wallet when none is open. Nothing is
// ever sent without the user's Send in the review.

import { $, setText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { copyText } from '../kit/clipboard.js';
import { toast } from '../kit/toast.js';
import { tab } from '../kit/tabs.js';
import { formatPaymentLink, parsePaymentLink } from '../../core/payment-link.js';
import { readAmount } from '../../core/amount.js';
import { accountReady, readyAccount } from '../../services/account.js';
import { drawQR } from './qr-canvas.js';
import { fillFromRequest, sendBusy, sendTx } from './send.js';

export const OPEN_WALLET_FIRST = 'Open a wallet to pay this request.';
export const ENTER_REQUEST_AMOUNT = 'Enter the amount to request.';
export const PAYMENT_UNDER_WAY = 'Finish or cancel the payment under review, then open the link again.';

/**
 * What the Request card shows for the typed amount and label: {link} to show, or {hint} saying
 * why there is none yet.
 */
export function requestFor(address, amountText, label) {
  const text = amountText.trim();
  if (text === '') return { hint: ENTER_REQUEST_AMOUNT };
  const amount = readAmount(text);
  if (amount.error) return { hint: amount.error };
  return { link: formatPaymentLink({ address, amount: amount.velk, label }) };
}

/** Redraws the Request card from its fields and the open wallet's receive address. */
export function drawRequest() {
  if (!accountReady()) return;
  const r = requestFor(readyAccount().primaryAddr, $('w-req-amt')?.value ?? '', $('w-req-label')?.value ?? '');
  const link = r.link ?? '';
  setText('w-req-hint', r.hint ?? '');
  setText('w-req-link', link);
  const copy = $('w-req-copy');
  if (copy) copy.disabled = link === '';
  const qr = $('w-req-qr');
  if (qr) qr.hidden = link === '';
  if (link !== '') detach(drawQR(link, 'w-req-qr'));
}

/** Empties the Request card: a closed wallet's address leaves the screen with it. */
export function clearRequest() {
  for (const id of ['w-req-amt', 'w-req-label']) if ($(id)) $(id).value = '';
  setText('w-req-hint', '');
  setText('w-req-link', '');
  if ($('w-req-copy')) $('w-req-copy').disabled = true;
  if ($('w-req-qr')) $('w-req-qr').hidden = true;
}

export function copyRequest() {
  const link = $('w-req-link')?.textContent ?? '';
  if (link === '') return;
  copyText(link);
  toast('Payment link copied.');
}

// A request that came while no wallet was open; it is filled in once one opens.
let waiting = null;

function pay(r) {
  // The form under a review shows what is being paid; a second request must not rewrite it.
  if (sendBusy()) {
    toast(PAYMENT_UNDER_WAY, false);
    return undefined;
  }
  fillFromRequest(r);
  if (r.amount === null) {
    toast('Enter the amount to pay, then Send.');
    $('w-amt')?.focus();
    return undefined;
  }
  return sendTx();
}

/** The most lines the link message keeps: the newest, so a flood of bad links cannot grow it. */
export const LINK_MESSAGE_LINES = 4;

/**
 * Says in the window, until dismissed, that payment links were refused or lost: a toast alone
 * would be covered by the next link's message.
 */
export function tellLinkTrouble(lines) {
  const box = $('w-links-msg');
  const text = $('w-links-msg-text');
  if (!box || !text || lines.length === 0) return;
  const doc = globalThis.document;
  for (const line of lines) text.append(Object.assign(doc.createElement('p'), { textContent: line }));
  while (text.childElementCount > LINK_MESSAGE_LINES) text.firstElementChild.remove();
  box.hidden = false;
  toast(lines[lines.length - 1], false);
}

export function dismissLinkTrouble() {
  const box = $('w-links-msg');
  if (box) box.hidden = true;
  $('w-links-msg-text')?.replaceChildren();
}

/** A payment link from outside: fills Send and opens the review, or says what is wrong with it. */
export function openPaymentLink(link) {
  const r = parsePaymentLink(link);
  if (r.error) {
    tab('wallet');
    tellLinkTrouble([`A payment link was not opened. ${r.error}`]);
    return undefined;
  }
  tab('wallet');
  if (!accountReady()) {
    waiting = r;
    toast(OPEN_WALLET_FIRST);
    return undefined;
  }
  waiting = null;
  return pay(r);
}

/** Once a wallet is open, the request that waited for one goes to its review. */
export function payWaitingRequest() {
  if (!accountReady() || waiting === null) return undefined;
  const r = waiting;
  waiting = null;
  return pay(r);
}
