// The balance card: the refresh the user asks for, and the figures it shows.

import { $, setText, show, showText } from '../kit/dom.js';
import { missedText, velkToOvl } from '../../core/format.js';
import { currentAccount, refreshAccount, stillOpen } from '../../services/account.js';
import { refreshSpendable } from '../../services/coins.js';
import { frozenRefs } from '../../core/labels.js';
import { labelsOf, walletId } from '../../services/labels.js';

export { walletId };

/** The coins the user froze in the open wallet, as coin references. */
export function frozenOf(acct) {
  return frozenRefs(labelsOf(walletId(acct)));
}

/**
 * The "available" hint: what the mature coins can pay less the fee, and beside it what is still
 * maturing. The builder spends mature coins only, so a figure that counted the others would
 * promise a payment it refuses.
 */
export function availText(figures) {
  if (figures === null) return '';
  const parts = [];
  if (figures.available > 0n) parts.push(`available: ${velkToOvl(figures.available)} OVL`);
  if (figures.immature > 0n) parts.push(`+ ${velkToOvl(figures.immature)} OVL maturing`);
  return parts.join(' ');
}

// The last spendable figures drawn, and whose: a refresh of the same account keeps them on show
// until the coins are read again.
let spendable = { acct: null, figures: null };

/** Draws the spendable figures of the account the coins service read. */
export function drawSpendable(acct, figures) {
  if (!stillOpen(acct)) return;
  spendable = { acct, figures };
  setText('w-avail', availText(figures));
}

export { refreshSpendable };

/**
 * The thin bar under the balance while the open account is scanned: rounds done of the rounds
 * that can still come (the estimate grows when funds turn up). `progress` null hides it.
 */
export function drawScanProgress(acct, progress) {
  const bar = $('w-scanbar');
  if (!bar || !stillOpen(acct)) return;
  bar.hidden = progress === null;
  if (progress === null) return;
  bar.setAttribute('aria-valuemax', String(progress.of));
  bar.setAttribute('aria-valuenow', String(progress.done));
  const fill = bar.firstElementChild;
  if (fill) fill.style.width = `${(100 * progress.done) / Math.max(progress.of, 1)}%`;
}

/** Writes the incomplete-scan warning into an element, hiding it when there is none. */
export function drawMissed(id, acct) {
  showText(id, missedText(acct?.missed));
}

// The account whose balance the card shows: a refresh of that same account keeps the figure on
// show until the new one is known, rather than blinking to "…" every time.
let shownFor = null;

/** Draws a refreshed account's figures on the balance card. */
export function drawFigures(acct) {
  shownFor = acct;
  setText('w-bal', velkToOvl(acct.total));
  drawMissed('w-scanwarn', acct);
  setText('w-addrcount', acct.type === 'hd'
    ? `${acct.funded.length} funded of ${acct.keys.length} scanned`
    : 'single address');
  // Until the coins are read again (services/coins.js), the last figures of this account stay.
  setText('w-avail', spendable.acct === acct ? availText(spendable.figures) : '');
}

/** A refresh that could not reach the explorer: the figure is not current, and says why. */
export function drawOffline(acct) {
  shownFor = null;
  setText('w-bal', 'offline');
  drawMissed('w-scanwarn', acct);
}

/** Rescans the open account; its figures arrive through the account's "figures" notice. */
export async function refreshBalance() {
  const acct = currentAccount();
  if (!acct) return;
  if (shownFor !== acct) setText('w-bal', '…');
  try {
    await refreshAccount();
  } catch {
    if (stillOpen(acct)) setText('w-bal', 'offline');
  }
}
