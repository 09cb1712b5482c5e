// The dashboard and the network figures shown in the ticker and sidebar.

import { $, setDot, setText, show, showText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { missedText, short, velkToOvl } from '../../core/format.js';
import { networkFigures } from './view.js';
import { isDesktop } from '../../services/bridge.js';
import { onTab } from '../kit/tabs.js';
import { getBlueScore, getDag } from '../../services/explorer.js';
import { EXPLORER } from '../../services/settings.js';
import { hasKeystore } from '../../services/keystore.js';
import { onAccountChange, readyAccount, refreshAccount } from '../../services/account.js';
import { startSyncPoll } from '../../services/node.js';
import { onPhraseCheck, phraseUnchecked } from '../../services/phrase-check.js';

export const NET_REFRESH_MS = 15000;

// Ticker cells are narrow; a long figure is cut there and shown whole on hover.
function tick(id, value) {
  const el = $(id);
  if (!el) return;
  el.textContent = value;
  el.title = value;
}

// The wallet card follows the account: its address as soon as it opens, its
// balance once refreshed, and which wallet waits once it closes.
function drawAccount(acct, what) {
  if (acct) setText('d-addr', short(acct.primaryAddr, 24));
  else setText('d-addr', hasKeystore() ? 'Locked' : 'No wallet');
  if (!acct) setText('d-bal', '-');
  else if (what === 'figures') setText('d-bal', velkToOvl(acct.total));
  if (!acct || what === 'figures' || what === 'offline') showText('d-balwarn', missedText(acct?.missed));
  drawBackupReminder(acct);
}

// A wallet whose recovery phrase was never checked says so here too, until it is.
function drawBackupReminder(acct) {
  showText('d-backup-warn', acct && phraseUnchecked(acct.primaryAddr)
    ? "This wallet's recovery phrase has not been checked. Without it the funds are lost. Check it from Backup."
    : '');
}

// Everything of the dashboard but the wallet card: the mode line, the network figures and ticker,
// the sync card.
function drawRest() {
  setText('d-mode', isDesktop ? 'Desktop · full node capable' : 'Browser · wallet only');
  detach(refreshNetwork());
  detach(startSyncPoll());
}

// The frame that first shows the dashboard's figures, as a mark a start-up measurement can read.
let drawnMarked = false;
function markDrawn() {
  if (drawnMarked) return;
  drawnMarked = true;
  globalThis.requestAnimationFrame?.(() => performance.mark('dashboard-drawn'));
}

export function renderDash() {
  const acct = readyAccount();
  drawAccount(acct, 'open');
  // Offline, the card keeps its last figure; the wallet tab says why.
  if (acct) refreshAccount().catch(() => {});
  drawRest();
  markDrawn();
}

// A wallet that opens, locks or switches redraws the whole dashboard at once. An opening wallet's
// balance is already being refreshed by the flow that opened it, which announces the figures; a
// second refresh here would scan the wallet twice.
function followAccount(acct, what) {
  drawAccount(acct, what);
  if (what === 'open' || what === 'close') drawRest();
}

// The figures of one refresh, computed before anything is written so that a
// failure leaves every figure as it was.
export async function fetchNetwork() {
  const dag = await getDag();
  const height = await getBlueScore();
  return networkFigures(dag, height);
}

export async function refreshNetwork() {
  try {
    const f = await fetchNetwork();
    setText('d-diff', f.diff);
    tick('tk-diff', f.diff);
    setText('d-height', f.height);
    tick('tk-height', f.height);
    setText('d-hash', f.hash);
    tick('tk-hash', f.hash);
    setText('net-badge', f.testNet ? `Test network: ${f.testNet}` : '');
    show('net-badge', Boolean(f.testNet));
    setText('net-status', 'Connected to network');
    setDot('net-dot', 'g');
  } catch {
    setText('net-status', 'Network unreachable');
    setDot('net-dot', 'r');
  }
}

export function wireDashboard() {
  for (const id of ['d-explorer', 'f-explorer']) {
    const a = $(id);
    if (a) a.href = EXPLORER;
  }
  onTab('dash', renderDash);
  onAccountChange(followAccount);
  onPhraseCheck(() => drawBackupReminder(readyAccount()));
}
