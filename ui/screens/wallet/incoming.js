// Payments that arrive while the app sits in the background: in the desktop app, the newest
// history page of the open wallet is looked at now and then, quietly, so that a new payment is
// told about (a desktop notification) and shows in the balance and the history without a click.
// In an ordinary browser nothing is sent, so nothing is looked at either.
import { detach } from '../../core/async.js';
import { isDesktop } from '../../services/bridge.js';
import { onAccountChange, readyAccount } from '../../services/account.js';
import { getHistory } from '../../services/explorer.js';
import { paymentsListed } from '../../services/desktop-notifications.js';
import { refreshBalance } from './balance.js';
import { listedRows, onFirstPage, refreshHistory } from './history.js';

// The network refresh's pace: one small request, no rescan of the wallet's addresses.
export const PAYMENT_CHECK_MS = 15000;

let timer = null;

/** One look at the newest page; answers how many new payments it found. */
export async function checkPayments() {
  // Looked at with the switch off too: a payment that came meanwhile is seen then, and is not
  // told later when the switch goes back on.
  const acct = readyAccount();
  if (!acct) return 0;
  const list = await getHistory(acct.primaryAddr, 0);
  // A wallet closed or switched meanwhile is not the one this page belongs to.
  if (!list || readyAccount() !== acct) return 0;
  const fresh = paymentsListed(acct, listedRows(list, acct));
  if (fresh > 0) {
    detach(refreshBalance());
    if (onFirstPage()) detach(refreshHistory({ quiet: true }));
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

export function followPayments() {
  if (isDesktop) onAccountChange(follow);
}
