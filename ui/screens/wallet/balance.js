// The balance card: the refresh the user asks for, and the figures it shows.

import { $, setText, show, showText } from '../kit/dom.js';
import { FEE_VELK } from '../../core/constants.js';
import { missedText, velkToOvl } from '../../core/format.js';
import { ACCT, refreshAccount } from '../../services/account.js';

/**
 * The thin bar under the balance while the open account is scanned: rounds done of the rounds
 * that can still come (the estimate grows when funds turn up). `progress` null hides it.
 */
export function drawScanProgress(acct, progress) {
  const bar = $('w-scanbar');
  if (!bar || acct !== ACCT) return;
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

/** Draws a refreshed account's figures on the balance card. */
export function drawFigures(acct) {
  setText('w-bal', velkToOvl(acct.total));
  drawMissed('w-scanwarn', acct);
  setText('w-addrcount', acct.type === 'hd'
    ? `${acct.funded.length} funded of ${acct.keys.length} scanned`
    : 'single address');
  setText('w-avail', acct.total > FEE_VELK ? `available: ${velkToOvl(acct.total - FEE_VELK)} OVL` : '');
}

/** A refresh that could not reach the explorer: the figure is not current, and says why. */
export function drawOffline(acct) {
  setText('w-bal', 'offline');
  drawMissed('w-scanwarn', acct);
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
