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
import { accountLabels } from './labels.js';
import { isDesktop } from './bridge.js';
import { onAccountChange, readyAccount, refreshAccount, stillOpen } from './account.js';
import { getHistory } from './explorer.js';
import { paymentsListed } from './desktop-notifications.js';

// The network refresh's pace: one small request, no rescan of the wallet's addresses.
export const PAYMENT_CHECK_MS = 15000;

const news = announcer();
let timer = null;

/** Calls `fn(count, acct)` after a check found `count` new payments for the open wallet `acct`. */
export const onIncoming = news.follow;

/** One look at the newest page; answers how many new payments it found. */
export async function checkPayments() {
  // Looked at with the switch off too: a payment that came meanwhile is seen then, and is not
  // told later when the switch goes back on.
  const acct = readyAccount();
  if (!acct) return 0;
  const list = await getHistory(acct.primaryAddr, 0);
  // A wallet closed or switched meanwhile is not the one this page belongs to.
  if (!list || !stillOpen(acct)) return 0;
  const fresh = paymentsListed(acct, incomingRows(list, new Set(acct.keys.map((r) => r.addr)), accountLabels(acct)));
  if (fresh > 0) {
    // The balance figures arrive through the account's own notice; offline, they stay as shown.
    refreshAccount().catch(() => {});
    news.announce(fresh, acct);
  }
  return fresh;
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
