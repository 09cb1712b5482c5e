// The dashboard and the network figures shown in the ticker and sidebar.

import { $, fmtHash, isDesktop, onTab, setDot, short } from './shell.js';
import { getBlueScore, getDag } from './explorer.js';
import { EXPLORER } from './settings.js';

export const NET_REFRESH_MS = 15000;

// The wallet, keystore and node screens are built separately; they plug in
// here when they exist. Until then the dashboard shows a wallet-less page.
const sources = {
  account: () => null,
  hasKeystore: () => {
    try {
      return Boolean(globalThis.localStorage?.getItem('ovrel_keystore_v2'));
    } catch {
      return false;
    }
  },
  refreshBalance: null,
  startSyncPoll: null,
};

export function setDashSources(more) {
  Object.assign(sources, more);
}

function text(id, value) {
  const el = $(id);
  if (el) el.textContent = value;
}

// Ticker cells are narrow; a long figure is cut there and shown whole on hover.
function tick(id, value) {
  const el = $(id);
  if (!el) return;
  el.textContent = value;
  el.title = value;
}

export function renderDash() {
  const acct = sources.account();
  if (acct) text('d-addr', short(acct.primaryAddr, 24));
  else text('d-addr', sources.hasKeystore() ? 'Locked' : 'No wallet');
  text('d-mode', isDesktop ? 'Desktop · full node capable' : 'Browser · wallet only');
  if (acct && sources.refreshBalance) detach(sources.refreshBalance());
  else if (!acct) text('d-bal', '-');
  detach(refreshNetwork());
  if (sources.startSyncPoll) detach(sources.startSyncPoll());
}

function detach(p) {
  if (p && typeof p.catch === 'function') p.catch((e) => console.error(e));
}

export function fmtDifficulty(d, locale) {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 3 }).format(d);
}

export function fmtHeight(h, locale) {
  return h === null ? '-' : new Intl.NumberFormat(locale).format(h);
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
  return { diff: known ? fmtDifficulty(difficulty) : '-', height: fmtHeight(height), hash };
}

export async function refreshNetwork() {
  try {
    const f = await fetchNetwork();
    text('d-diff', f.diff);
    tick('tk-diff', f.diff);
    text('d-height', f.height);
    tick('tk-height', f.height);
    text('d-hash', f.hash);
    tick('tk-hash', f.hash);
    text('net-status', 'Connected to network');
    setDot('net-dot', 'g');
  } catch {
    text('net-status', 'Network unreachable');
    setDot('net-dot', 'r');
  }
}

export function wireDashboard() {
  for (const id of ['d-explorer', 'f-explorer']) {
    const a = $(id);
    if (a) a.href = EXPLORER;
  }
  onTab('dash', renderDash);
}
