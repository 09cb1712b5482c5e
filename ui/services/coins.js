// The open wallet's coins as the explorer lists them now, with the DAA score they are judged
// at: what the spendable figures, the Coins view, Send and the merge all start from.
import { getDag, getUtxos } from './explorer.js';
import { coinFigures, walletCoins } from '../core/coins.js';
import { FEE_VELK } from '../core/constants.js';
import { frozenRefs } from '../core/labels.js';
import { announcer } from '../core/announcer.js';
import { latest } from '../core/latest.js';
import { onPayment, spendingRecords } from './payments.js';
import { accountLabels } from './labels.js';
import { onAccountChange, stillOpen } from './account.js';
import { onPageShown, pageShown } from './page-shown.js';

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

// While the wallet is mined to, its figures change at every payment check, twice a minute, and
// a mining address's coin list only grows: it is the largest answer the wallet reads, some
// 380 bytes a reward. A change of figures reads the coins at most this often; the change that came
// during the pause is read when it ends, so the figures are never long behind. Send and the
// Coins view read the coins themselves, afresh.
export const SPENDABLE_PAUSE_MS = 5 * 60 * 1000;

// Indirection for tests: a clock that does not wait.
export const coinsIo = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (t) => clearTimeout(t),
};

const spendNews = announcer();
const spendTurn = latest();
// Whose coins were read last and when; null after the user asked for a refresh.
let lastRead = { acct: null, at: 0 };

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
  lastRead = { acct, at: coinsIo.now() };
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

/** The next change of figures reads the coins at once, pause or not: the user asked for it. */
export function spendableAtOnce() {
  lastRead = { acct: null, at: 0 };
}

/**
 * Follows the account: its figures refreshed means its coins are read again, at once for an
 * account not read before, after a payment or a refresh the user asked for, otherwise once the
 * pause since the last read is over. While the page is hidden nobody sees the figures: the read
 * waits until it shows.
 */
export function followSpendable() {
  let timer = null;
  let timerFor = null; // the account whose read waits for the pause to end
  let held = null; // the account whose read waits for the page to show
  const cancel = () => {
    if (timer !== null) coinsIo.clearTimeout(timer);
    timer = null;
    timerFor = null;
    held = null;
  };
  const read = (acct) => {
    if (!stillOpen(acct)) return;
    if (!pageShown()) {
      held = acct;
      return;
    }
    refreshSpendable(acct).catch(() => {});
  };
  onPageShown((on) => {
    if (!on || held === null) return;
    const acct = held;
    held = null;
    read(acct);
  });
  // What was spent leaves the coins: the refresh after a payment reads them again at once.
  onPayment((event) => {
    if (event.kind === 'refresh') spendableAtOnce();
  });
  onAccountChange((acct, what) => {
    if (what !== 'figures') {
      if (what === 'close') cancel();
      return;
    }
    if (timerFor === acct) return; // the read that waits will see this change too
    cancel();
    const wait = lastRead.acct === acct ? lastRead.at + SPENDABLE_PAUSE_MS - coinsIo.now() : 0;
    if (wait <= 0) {
      read(acct);
      return;
    }
    timerFor = acct;
    timer = coinsIo.setTimeout(() => {
      timer = null;
      timerFor = null;
      read(acct);
    }, wait);
  });
}
