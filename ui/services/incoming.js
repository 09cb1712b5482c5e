// Payments that arrive while the app sits in the background: in the desktop app, the newest
// history page of the open wallet is looked at now and then, quietly, so that a new payment is
// told about (a desktop notification) and shows in the balance and the history without a click.
// In an ordinary browser nothing is sent, so nothing is looked at either.
//
// The check runs from the moment a wallet opens, whatever tab shows; the wallet screen follows
// `onIncoming` to redraw its history page.
import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import { incomingRows } from '../core/sources.js';
import { touchedAddresses } from '../core/account-fold.js';
import { accountLabels } from './labels.js';
import { isDesktop } from './bridge.js';
import { lastScanAt, onAccountChange, readyAccount, refreshAccount, refreshAddresses, scanIo, stillOpen } from './account.js';
import { getHistory } from './explorer.js';
import { paymentsListed } from './desktop-notifications.js';

// One small request twice a minute, no rescan of the wallet's addresses: with the network
// refresh's two requests every 15 seconds, an idle wallet asks the explorer 10 times a minute,
// and a payment is told within half a minute.
export const PAYMENT_CHECK_MS = 30000;
// A new transaction is answered by the lookups of the addresses it touched. Funds that reached
// an address of the wallet that no listed transaction names are found by a full rescan, run on
// such news at most this often (counted from any full scan, the user's own included).
export const RESCAN_MS = 10 * 60 * 1000;

const news = announcer();
let timer = null;

/**
 * Calls `fn(count, acct, page)` after a check found transactions not listed before for the open
 * wallet `acct`: `count` new payments among them, `page` the newest history page it read.
 */
export const onIncoming = news.follow;

/**
 * The newest history page of the open wallet `acct` was read, by the check or by the history
 * card: tells about the payments on it not seen before (a desktop notification), and brings the
 * account up to date with what the transactions listed for the first time changed. Answers how
 * many new payments there were (`told`) and those transactions' ids (`listed`).
 */
export function firstPageListed(acct, list) {
  // Each row says whether it is a mining reward, so rewards and payments are told apart.
  const rows = incomingRows(list, new Set(acct.keys.map((r) => r.addr)), accountLabels(acct));
  const { told, news: listed } = paymentsListed(acct, rows);
  if (listed.length === 0) return { told, listed };
  // The balance figures arrive through the account's own notice; offline, they stay as shown.
  const last = lastScanAt(acct);
  if (acct.type === 'hd' && (last === null || scanIo.now() - last >= RESCAN_MS)) {
    refreshAccount().catch(() => {});
  } else {
    const fresh = new Set(listed);
    const txs = list.filter((_tx, i) => fresh.has(rows[i].id));
    const touched = touchedAddresses(txs, new Set(acct.keys.map((r) => r.addr)));
    if (touched.length > 0) refreshAddresses(touched).catch(() => {});
  }
  return { told, listed };
}

/** One look at the newest page; answers how many new payments it found. */
export async function checkPayments() {
  // Looked at with the switch off too: a payment that came meanwhile is seen then, and is not
  // told later when the switch goes back on.
  const acct = readyAccount();
  if (!acct) return 0;
  const list = await getHistory(acct.primaryAddr, 0);
  // A wallet closed or switched meanwhile is not the one this page belongs to.
  if (!list || !stillOpen(acct)) return 0;
  const { told, listed } = firstPageListed(acct, list);
  // The page just read goes with the news: the history card draws it instead of fetching it again.
  if (listed.length > 0) news.announce(told, acct, list);
  return told;
}

function follow(acct, what) {
  if (what === 'open') {
    clearInterval(timer);
    timer = setInterval(() => detach(checkPayments()), PAYMENT_CHECK_MS);
  } else if (what === 'close') {
    clearInterval(timer);
    timer = null;
  }
}

/** Starts following the account: the check runs while a wallet is open. Desktop only. */
export function followPayments() {
  if (isDesktop) onAccountChange(follow);
}
