// The Send card: its form, its "Send max" helper, the review before anything
// is signed (the payment itself is services/payments.js), and the line of the
// last payment.

import { $ } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { FEE_VELK } from '../../core/constants.js';
import { short, velkToOvl } from '../../core/format.js';
import { toast } from '../kit/toast.js';
import { ovlText, readAmount } from '../../core/amount.js';
import { accountReady, readyAccount, stillOpen } from '../../services/account.js';
import { onPayment, recipientProblem, sendPayment } from '../../services/payments.js';
import { addPending, refreshHistory } from './history.js';
import { showDialog } from '../kit/dialogs.js';
import { copyText } from '../kit/clipboard.js';
import { EXPLORER } from '../../services/settings.js';
import { reviewRows } from './view.js';
import { frozenOf, refreshSpendable, walletId } from './balance.js';
import { labelOf } from '../../core/labels.js';
import { labelsOf } from '../../services/labels.js';
import { chosenCoins, clearChosen } from './coins-choice.js';

// The payment request the Send form was last filled from: its label shows in the review for as
// long as the form still holds that request's recipient and amount.
let request = null;

/** Fills the Send form with a request ({address, amount, label}; amount in velk or null). */
export function fillFromRequest(r) {
  request = r;
  if ($('w-to')) $('w-to').value = r.address;
  if ($('w-amt')) $('w-amt').value = r.amount === null ? '' : ovlText(r.amount);
}

/** Whether a payment is being reviewed, signed or submitted: its form must not change under it. */
export function sendBusy() {
  return $('w-send-btn')?.disabled === true;
}

function requestNote(to, amount) {
  return request !== null && request.address === to && request.amount === amount ? request.label : '';
}

// The last payment's line in the send card: its amount, its id (with a copy
// button) and its page in the explorer, until the next send.
export function showSent(sent) {
  const box = $('w-sent');
  if (!box) return;
  box.hidden = sent === null;
  if (sent === null) return;
  $('w-sent-amt').textContent = `Sent ${velkToOvl(sent.amount)} OVL · `;
  $('w-sent-id').textContent = sent.id;
  const link = $('w-sent-link');
  link.href = `${EXPLORER}/txs/${encodeURIComponent(sent.id)}`;
}

export function copySentId() {
  const id = $('w-sent-id')?.textContent ?? '';
  if (id === '') return;
  copyText(id);
  toast('Transaction id copied.');
}

export async function sendTx() {
  const btn = $('w-send-btn');
  if (!accountReady() || !btn || btn.disabled) return;
  const to = ($('w-to')?.value ?? '').trim();
  const typed = $('w-amt')?.value ?? '';
  if (to === '' && typed.trim() === '') {
    toast('Enter a recipient and amount.', false);
    return;
  }
  const problem = recipientProblem(to);
  if (problem !== null) {
    toast(problem, false);
    return;
  }
  // The one amount reader: exactly what was typed, or the reason it cannot be sent.
  const read = readAmount(typed);
  if (read.error) {
    toast(read.error, false);
    return;
  }
  const amount = read.velk;
  btn.disabled = true;
  btn.textContent = 'Sending…';
  try {
    const note = requestNote(to, amount);
    const acct = readyAccount();
    // The user's say: the coins chosen in the Coins view, else every coin but the frozen ones.
    const chosen = chosenCoins(acct);
    const choice = chosen.length > 0 ? { chosen } : { frozen: frozenOf(acct) };
    const book = labelsOf(walletId(acct));
    const named = { name: labelOf(book, 'addr', to), coinLabel: (ref) => labelOf(book, 'output', ref) };
    const result = await sendPayment(to, amount, {
      choice,
      review: async (plan) => {
        const go = await showDialog({
          id: 'review', title: 'Review the payment', rows: reviewRows(to, plan, note, named), ok: 'Send',
          cancel: 'Cancel', okId: 'review-ok', cancelId: 'review-cancel',
        });
        if (go) showSent(null);
        return go;
      },
      // The signer runs for seconds on a large payment: in the wallet worker, so the page keeps
      // answering, and counting its inputs on the button.
      onProgress: (done, total) => { btn.textContent = `Signing ${done} / ${total}…`; },
    });
    if (result.status === 'sent' && chosen.length > 0) clearChosen(acct);
    shownResult(result);
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Send';
  }
}

// What a payment's outcome shows: the toast, the last payment's line, the emptied form.
function shownResult(result) {
  switch (result.status) {
    case 'invalid':
      toast(result.message, false);
      return;
    case 'locked':
      toast('Not sent: the wallet was locked.', false);
      return;
    case 'rejected':
      toast(`Rejected: ${result.why}`, false);
      return;
    case 'sent':
      toast(`Sent. Tx ${short(result.id, 16)}`);
      showSent({ id: result.id, amount: result.plan.amount });
      for (const f of ['w-to', 'w-amt']) if ($(f)) $(f).value = '';
      request = null;
      return;
    default:
      // Cancelled in the review, or no wallet: nothing to say.
  }
}

/**
 * The largest amount the wallet can send now, written into the amount field: its mature coins
 * that are not frozen, as many as one payment may spend, less the fee. Coins still maturing are
 * not counted: the builder would refuse them. The payment itself starts from Send, through the
 * same review as any other.
 */
export async function sendMax() {
  const acct = readyAccount();
  if (!acct || acct.total <= FEE_VELK) {
    toast('Not enough balance to send.', false);
    return;
  }
  const figures = await refreshSpendable(acct);
  if (!stillOpen(acct)) return;
  if (figures === null) {
    toast('Error: the explorer could not be reached for your coins.', false);
    return;
  }
  if (figures.sendMax <= 0n) {
    toast(figures.immature > 0n ? 'Not enough mature balance to send yet: your newest coins are still maturing.'
      : 'Not enough balance to send.', false);
    return;
  }
  const amt = $('w-amt');
  if (amt) amt.value = ovlText(figures.sendMax);
}

// The payment sent shows in the history at once, as pending, and the history is read again
// once the explorer has it.
export function followPayments() {
  onPayment((e) => {
    if (e.kind === 'sent') addPending(e.acct, e.id, e.amount + e.fee);
    else if (e.kind === 'refresh') detach(refreshHistory());
  });
}
