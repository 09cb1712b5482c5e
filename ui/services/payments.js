// A payment from the open wallet, step by step: fetch its coins, plan it (what it would spend,
// by the same rule the signer uses), hand the plan to the review, sign it in the wallet worker,
// submit it, and refresh the wallet a little later, once the explorer has seen it. Nothing is
// signed before the review said yes; a wallet locked or switched meanwhile sends nothing.
//
// The screen reads the form and shows the review; this module knows no DOM.
import { announcer } from '../core/announcer.js';
import { FEE_VELK } from '../core/constants.js';
import { stringifyJSON } from '../core/json.js';
import { decodeAddress } from '../core/wallet/address.js';
import { bjson } from '../core/wallet/exact.js';
import { readyAccount, refreshAccount, stillOpen } from './account.js';
import { getDag, getUtxos, submitTx } from './explorer.js';
import { coreCall, signPayment } from './wallet-client.js';
import { mergeBatches, walletCoins } from '../core/coins.js';

export const SEND_REFRESH_MS = 3500;

// Indirection for tests: a fake explorer, signer and clock.
export const paymentIo = {
  getDag, getUtxos, submitTx, coreCall, signPayment, refreshAccount,
  setTimeout: (fn, ms) => setTimeout(fn, ms),
};

const news = announcer();

/**
 * Calls `fn(event)` as payments go on: `{ kind: 'sent', acct, id, amount, fee }` once the
 * explorer took one, `{ kind: 'refresh', acct }` when the wallet's figures and history are due
 * for a refresh after it (told just before the figures are asked for).
 */
export const onPayment = news.follow;

/** The records whose coins a payment may spend: a phrase wallet's funded addresses. */
export function spendingRecords(acct) {
  if (acct.type !== 'hd') return acct.keys;
  return acct.funded.length > 0 ? acct.funded : acct.keys.slice(0, 1);
}

/** Whether `to` is an address of this network; the message to show when it is not. */
export function recipientProblem(to) {
  if (typeof to !== 'string' || to.trim() === '') return 'Enter a recipient address.';
  try {
    decodeAddress(to.trim());
  } catch {
    return 'Invalid recipient address.';
  }
  return null;
}

/**
 * What a payment of `amount` velk to `to` from `acct` would spend: the coins fetched now, and
 * the plan `{ amount, fee, inputs, change }` the review shows (with `coins` when the user chose
 * them). `choice` is the user's say in the selection, `{ chosen }` or `{ frozen }` (coin
 * references). Rejects with the builder's or the explorer's message.
 */
export async function planPayment(acct, to, amount, choice = {}) {
  const dag = await paymentIo.getDag();
  const utxosByAddr = new Map();
  for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await paymentIo.getUtxos(r.addr));
  const plan = await paymentIo.coreCall('planSendHD', acct.keyByAddr, acct.primaryAddr, to, amount, FEE_VELK,
    utxosByAddr, dag.virtualDaaScore, choice);
  return { plan, utxosByAddr, daaScore: dag.virtualDaaScore };
}

// The explorer's reason for a refused payment, short enough for one line.
function rejection(record) {
  const d = record?.detail;
  const why = d != null ? (typeof d === 'string' ? d : stringifyJSON(d)) : stringifyJSON(record);
  return why.slice(0, 120);
}

/**
 * Sends `amount` velk to `to` from the open wallet. `review(plan)` answers whether the user
 * agreed; `onProgress(done, total)` hears of every signed input; `choice` as `planPayment`
 * takes it, honoured by the signer too. Answers one of
 *   { status: 'no-wallet' }, { status: 'invalid', message }, { status: 'cancelled' },
 *   { status: 'locked' }   (the wallet closed before anything was sent),
 *   { status: 'sent', id, plan }, { status: 'rejected', why, plan };
 * rejects with the explorer's or the signer's error.
 */
export async function sendPayment(to, amount, { review, onProgress, choice = {} } = {}) {
  const acct = readyAccount();
  if (!acct) return { status: 'no-wallet' };
  const problem = recipientProblem(to);
  if (problem !== null) return { status: 'invalid', message: problem };
  if (typeof amount !== 'bigint' || amount <= 0n) return { status: 'invalid', message: 'Enter an amount above 0.' };
  const dest = to.trim();
  const { plan, utxosByAddr, daaScore } = await planPayment(acct, dest, amount, choice);
  if (!(await review(plan))) return { status: 'cancelled' };
  if (!stillOpen(acct)) return { status: 'locked' };
  // The signer spends exactly the coins the review showed: the same coins, the same rule.
  const built = await paymentIo.signPayment(acct.keyByAddr, acct.primaryAddr, dest, amount, FEE_VELK, utxosByAddr,
    daaScore, { ...choice, onProgress });
  if (!stillOpen(acct)) return { status: 'locked' };
  const { ok, record } = await paymentIo.submitTx(bjson(built.submit));
  const id = record?.transactionId;
  if (!ok || id == null || id === '') return { status: 'rejected', why: rejection(record), plan };
  const sent = { status: 'sent', id: String(id), plan };
  news.announce({ kind: 'sent', acct, id: sent.id, amount: plan.amount, fee: plan.fee });
  // By then the explorer lists the payment: the balance and the history are refreshed side by side.
  paymentIo.setTimeout(() => {
    if (!stillOpen(acct)) return;
    news.announce({ kind: 'refresh', acct });
    paymentIo.refreshAccount().catch(() => {});
  }, SEND_REFRESH_MS);
  return sent;
}

/**
 * Merges the wallet's small coins: payments to its own main address of at most 800 inputs each
 * (core/coins.js `mergeBatches`, frozen coins left alone), one after the other. `review(batch,
 * n, of)` answers whether to send batch n of `of` ({ refs, inputs, sum, fee, result }); a "no"
 * stops there. Answers { sent: [ids], stopped: status of the step that stopped, or null }.
 */
export async function mergeSmallCoins(acct, { frozen = [], review, onProgress } = {}) {
  if (!stillOpen(acct)) return { sent: [], stopped: 'locked' };
  const dag = await paymentIo.getDag();
  const utxosByAddr = new Map();
  for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await paymentIo.getUtxos(r.addr));
  const batches = mergeBatches(walletCoins(utxosByAddr, dag.virtualDaaScore), new Set(frozen), FEE_VELK);
  const sent = [];
  if (batches.length === 0) return { sent, stopped: 'nothing' };
  for (let i = 0; i < batches.length; i++) {
    const b = batches[i];
    if (!(await review(b, i + 1, batches.length))) return { sent, stopped: 'cancelled' };
    if (!stillOpen(acct)) return { sent, stopped: 'locked' };
    const built = await paymentIo.signPayment(acct.keyByAddr, acct.primaryAddr, acct.primaryAddr, b.result, b.fee,
      utxosByAddr, dag.virtualDaaScore, { chosen: b.refs, onProgress: (d, t) => onProgress?.(i + 1, d, t) });
    if (!stillOpen(acct)) return { sent, stopped: 'locked' };
    const { ok, record } = await paymentIo.submitTx(bjson(built.submit));
    const id = record?.transactionId;
    if (!ok || id == null || id === '') return { sent, stopped: 'rejected', why: rejection(record) };
    sent.push(String(id));
    // Back to the wallet itself: what leaves it is the fee alone.
    news.announce({ kind: 'sent', acct, id: String(id), amount: 0n, fee: b.fee });
  }
  paymentIo.setTimeout(() => {
    if (!stillOpen(acct)) return;
    news.announce({ kind: 'refresh', acct });
    paymentIo.refreshAccount().catch(() => {});
  }, SEND_REFRESH_MS);
  return { sent, stopped: null };
}
