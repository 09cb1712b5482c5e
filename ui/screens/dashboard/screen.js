// The dashboard and the network figures shown in the ticker and sidebar.

import { $, setText, show } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { fmtHash, short, velkToOvl } from '../../core/format.js';
import { isDesktop } from '../../services/bridge.js';
import { onTab } from '../kit/tabs.js';
import { setDot } from '../kit/dom.js';
import { getBlueScore, getDag } from '../../services/explorer.js';
import { EXPLORER } from '../../services/settings.js';
import { hasKeystore } from '../../services/keystore.js';
import { onAccountChange, readyAccount, refreshAccount } from '../../services/account.js';
import { startSyncPoll } from '../network/screen.js';
import { drawMissed } from '../wallet/balance.js';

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
  if (!acct || what === 'figures') drawMissed('d-balwarn', acct);
}

// Everything of the dashboard but the wallet card: the mode line, the network figures and ticker,
// the sync card.
function drawRest() {
  setText('d-mode', isDesktop ? 'Desktop · full node capable' : 'Browser · wallet only');
  detach(refreshNetwork());
  detach(startSyncPoll());
}

export function renderDash() {
  const acct = readyAccount();
  drawAccount(acct, 'open');
  // Offline, the card keeps its last figure; the wallet tab says why.
  if (acct) refreshAccount().catch(() => {});
  drawRest();
}

// A wallet that opens, locks or switches redraws the whole dashboard at once. An opening wallet's
// balance is already being refreshed by the flow that opened it, which announces the figures; a
// second refresh here would scan the wallet twice.
function followAccount(acct, what) {
  drawAccount(acct, what);
  if (what === 'open' || what === 'close') drawRest();
}

export function fmtDifficulty(d, locale) {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 3 }).format(d);
}

export function fmtHeight(h, locale) {
  return h === null ? '-' : new Intl.NumberFormat(locale).format(h);
}

export const MAINNET = 'ovrel-mainnet';

// The network the explorer names when it is not the main network, so test coins are never taken
// for real ones; null for the main network or a record that names none.
export function testNetworkName(dag) {
  const name = dag?.networkName;
  return typeof name === 'string' && name.trim() !== '' && name !== MAINNET ? name : null;
}

// The figures of one refresh, computed before anything is written so that a
// failure leaves every figure as it was.
export async function fetchNetwork() {
  const dag = await getDag();
  const difficulty = Number(dag.difficulty);
  // A record with a DAA score but no usable difficulty still proves the
  // service answers; its figures are unknown rather than "NaN".
  const known = typeof dag.difficulty !== 'boolean' && dag.difficulty !== null &&
    dag.difficulty !== '' && Number.isFinite(difficulty) && difficulty >= 0;
  const hash = known ? fmtHash(difficulty * 2) : '-';
  const height = await getBlueScore();
  return {
    diff: known ? fmtDifficulty(difficulty) : '-', height: fmtHeight(height), hash, testNet: testNetworkName(dag),
  };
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
}
