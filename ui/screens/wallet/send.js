// Payments: the Send card, its "Send max" helper, the review before
// anything is signed, and the line of the last payment.

import { decodeAddress } from '../../core/wallet/address.js';
import { bjson } from '../../core/wallet/exact.js';
import { coreCall, signPayment } from '../../services/wallet-client.js';
import { $ } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { FEE_VELK } from '../../core/constants.js';
import { short, velkToOvl } from '../../core/format.js';
import { toast } from '../kit/toast.js';
import { getDag, getUtxos, submitTx } from '../../services/explorer.js';
import { stringifyJSON } from '../../core/json.js';
import { parseOvl, ovlText } from '../../core/amount.js';
import { ACCT, accountReady } from '../../services/account.js';
import { refreshBalance } from './balance.js';
import { addPending, refreshHistory } from './history.js';
import { showDialog } from '../kit/dialogs.js';
import { copyText } from '../kit/clipboard.js';
import { EXPLORER } from '../../services/settings.js';
import { reviewRows } from './view.js';

export const SEND_REFRESH_MS = 3500;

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

function spendingRecords(acct) {
  if (acct.type !== 'hd') return acct.keys;
  return acct.funded.length > 0 ? acct.funded : acct.keys.slice(0, 1);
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
  const acct = ACCT;
  const btn = $('w-send-btn');
  if (!accountReady() || !btn || btn.disabled) return;
  const to = ($('w-to')?.value ?? '').trim();
  const amount = parseOvl($('w-amt')?.value ?? '');
  if (to === '' || amount === null) {
    toast('Enter a recipient and amount.', false);
    return;
  }
  try {
    decodeAddress(to);
  } catch {
    toast('Invalid recipient address.', false);
    return;
  }
  btn.disabled = true;
  btn.textContent = 'Sending…';
  try {
    const dag = await getDag();
    const utxosByAddr = new Map();
    for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await getUtxos(r.addr));
    // Nothing is signed before the user has seen what leaves the wallet; the
    // signer below spends exactly these coins, chosen by the same rule.
    const plan = await coreCall('planSendHD', acct.keyByAddr, acct.primaryAddr, to, amount, FEE_VELK, utxosByAddr,
      dag.virtualDaaScore);
    const go = await showDialog({
      id: 'review', title: 'Review the payment', rows: reviewRows(to, plan, requestNote(to, amount)), ok: 'Send',
      cancel: 'Cancel',
      okId: 'review-ok', cancelId: 'review-cancel',
    });
    if (!go) return;
    if (ACCT !== acct) {
      toast('Not sent: the wallet was locked.', false);
      return;
    }
    showSent(null);
    // The signer runs for seconds on a large payment: in the wallet worker, so the page keeps
    // answering, and counting its inputs on the button.
    const built = await signPayment(acct.keyByAddr, acct.primaryAddr, to, amount, FEE_VELK, utxosByAddr,
      dag.virtualDaaScore, { onProgress: (done, total) => { btn.textContent = `Signing ${done} / ${total}…`; } });
    // Locked or switched while the coins were fetched: the user walked away
    // from this wallet, so nothing leaves it.
    if (ACCT !== acct) {
      toast('Not sent: the wallet was locked.', false);
      return;
    }
    const { ok, record } = await submitTx(bjson(built.submit));
    const id = record.transactionId;
    if (ok && id != null && id !== '') {
      toast(`Sent. Tx ${short(String(id), 16)}`);
      showSent({ id: String(id), amount: plan.amount });
      addPending(acct, String(id), plan.amount + plan.fee);
      for (const f of ['w-to', 'w-amt']) if ($(f)) $(f).value = '';
      request = null;
      setTimeout(() => {
        if (ACCT !== acct) return;
        detach(refreshBalance());
        detach(refreshHistory());
      }, SEND_REFRESH_MS);
      return;
    }
    const d = record.detail;
    const why = d != null ? (typeof d === 'string' ? d : stringifyJSON(d)) : stringifyJSON(record);
    toast(`Rejected: ${why.slice(0, 120)}`, false);
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Send';
  }
}

export function sendMax() {
  if (!accountReady() || ACCT.total <= FEE_VELK) {
    toast('Not enough balance to send.', false);
    return;
  }
  const amt = $('w-amt');
  if (amt) amt.value = ovlText(ACCT.total - FEE_VELK);
  // The largest payment goes through the same review as any other.
  return sendTx();
}
