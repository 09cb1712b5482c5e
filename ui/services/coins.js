// The open wallet's coins as the explorer lists them now, with the DAA score they are judged
// at: what the spendable figures, the Coins view, Send and the merge all start from.
import { getDag, getUtxos } from './explorer.js';
import { coinFigures, walletCoins } from '../core/coins.js';
import { FEE_VELK } from '../core/constants.js';
import { frozenRefs } from '../core/labels.js';
import { announcer } from '../core/announcer.js';
import { latest } from '../core/latest.js';
import { spendingRecords } from './payments.js';
import { accountLabels } from './labels.js';
import { onAccountChange, stillOpen } from './account.js';

/**
 * The account's coins: { daa, utxosByAddr, coins } (see core/coins.js), the addresses asked
 * one after the other. Rejects when the explorer fails.
 */
export async function loadCoins(acct) {
  const dag = await getDag();
  const utxosByAddr = new Map();
  for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await getUtxos(r.addr));
  return { daa: dag.virtualDaaScore, utxosByAddr, coins: walletCoins(utxosByAddr, dag.virtualDaaScore) };
}

// ---- what can be spent ----

const spendNews = announcer();
const spendTurn = latest();

/**
 * Calls `fn(acct, figures)` when the open account's spendable figures were read afresh
 * (core/coins.js `coinFigures`, frozen coins aside), or with null figures when the explorer
 * could not be reached for its coins.
 */
export const onSpendable = spendNews.follow;

/**
 * Reads the account's coins and answers its spendable figures, or null when the explorer fails;
 * announces them unless the account closed or a newer reading was asked for meanwhile.
 */
export async function refreshSpendable(acct) {
  if (!acct) return null;
  const ticket = spendTurn.take();
  let figures = null;
  try {
    const { coins } = await loadCoins(acct);
    figures = coinFigures(coins, new Set(frozenRefs(accountLabels(acct))), FEE_VELK);
  } catch {
    figures = null;
  }
  if (ticket.current() && stillOpen(acct)) spendNews.announce(acct, figures);
  return figures;
}

/** Follows the account: its figures refreshed means its coins are read again. */
export function followSpendable() {
  onAccountChange((acct, what) => {
    if (what === 'figures') refreshSpendable(acct).catch(() => {});
  });
}
