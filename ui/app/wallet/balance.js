// The balance card: the refresh the user asks for, and the figures it shows.

import { setText } from '../dom.js';
import { FEE_VELK, velkToOvl } from '../shell.js';
import { ACCT, refreshAccount } from '../account.js';

/** Draws a refreshed account's figures on the balance card. */
export function drawFigures(acct) {
  setText('w-bal', velkToOvl(acct.total));
  setText('w-addrcount', acct.type === 'hd'
    ? `${acct.funded.length} funded of ${acct.keys.length} scanned`
    : 'single address');
  setText('w-avail', acct.total > FEE_VELK ? `available: ${velkToOvl(acct.total - FEE_VELK)} OVL` : '');
}

/** Rescans the open account; its figures arrive through the account's "figures" notice. */
export async function refreshBalance() {
  const acct = ACCT;
  if (!acct) return;
  setText('w-bal', '…');
  try {
    await refreshAccount();
  } catch {
    if (ACCT === acct) setText('w-bal', 'offline');
  }
}
