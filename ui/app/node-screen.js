// The node controller: keeps the local node running for mining, shows its
// sync state on the dashboard and the mining screen, and drives the Network
// screen, where the user runs a public node (pruned or archival).
//
// Everything native goes through `invoke`; in an ordinary browser there is
// none, and every function here does nothing except where it must explain
// that (the dashboard's light-mode card, the start button) or can work
// without it (the node-type switch).
//
// The pure pieces (what a status record reads as, the uptime and disk-space
// texts, the reachability verdict) are exported for tests; the functions
// below them only fetch and write.

import { $, invoke, isDesktop, onTab, setDot, toast } from './shell.js';
import { setDashSources } from './dashboard.js';

export const SYNC_POLL_MS = 4000;
export const NN_POLL_MS = 4000;
export const NN_PEERS_MS = 15000;
// A running daemon keeps its mode, so a change of mode is stop, pause, start;
// the pause lets the old daemon let go of its ports and data folder.
export const MODE_SWITCH_PAUSE_MS = 900;
export const ARCHIVAL_NEEDS_GB = 600;

export const LIGHT_MODE = Object.freeze({
  label: 'Light mode',
  detail: 'Wallet runs on the public network. Start mining to run a full Ovrel node.',
});
export const NEEDS_DESKTOP = 'Running a node needs the desktop app.';

let syncPoll = null;
let nnMode = 'pruned';
let nnPoll = null;
let nnPeerTimer = null;
let lastFreeGb = 0;
// The free-space question in flight, if any: a quick click on "Start node"
// right after choosing Archival waits for it instead of skipping the warning.
let diskCheck = null;
let starting = false;

// ---- pure pieces -----------------------------------------------------------

function flags(rec) {
  return { running: rec?.running === true, synced: rec?.running === true && rec?.synced === true };
}

function syncLabel({ running, synced }, detail) {
  if (!running) return 'Not running';
  if (synced) return 'Synced';
  return detail ? `Syncing · ${detail}` : 'Syncing…';
}

function text(v) {
  return typeof v === 'string' ? v : '';
}

// What a node_status record (or none, for a failed request) reads as on the
// sync cards.
export function syncView(rec) {
  const f = flags(rec);
  return { label: syncLabel(f, text(rec?.detail)), dot: !f.running ? 'r' : f.synced ? 'g' : 'a' };
}

const MODE_NAMES = {
  'public-archival': 'Archival · public',
  'public-pruned': 'Public',
  local: 'Local (mining)',
};

// What a node_status record (or none) reads as on the Network screen's card
// and the dashboard's network-node card.
export function nnView(rec) {
  const f = flags(rec);
  const mode = text(rec?.mode);
  const pub = mode.startsWith('public');
  const label = syncLabel(f, text(rec?.detail));
  const dot = !f.running ? 'r' : f.synced ? 'g' : 'a';
  let detail = 'Off. Choose a node type below to start contributing.';
  if (f.running) {
    detail = pub
      ? 'Your node is public and helping the network.'
      : 'Node is running locally for mining. Start a public node here to also help decentralize.';
  }
  let dash = 'Off';
  let dashDot = 'r';
  if (f.running) {
    dash = pub ? (f.synced ? 'Public · synced' : 'Public · syncing') : 'Local';
    dashDot = pub && f.synced ? 'g' : 'a';
  }
  return {
    state: !f.running ? 'Not running' : pub ? label : 'Running (local, for mining)',
    dot,
    // The mode stays shown after the daemon died by itself: it is what was asked for.
    mode: MODE_NAMES[mode] ?? '-',
    uptime: f.running ? fmtUptime(rec.uptimeSecs) : '-',
    detail,
    dash,
    dashDot,
  };
}

export function fmtUptime(secs) {
  const n = Number(secs);
  const s = Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
  if (s < 60) return `${s}s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m`;
  return `${Math.floor(m / 60)}h ${m % 60}m`;
}

// Free space as the archival warning shows it; zero or less means the probe
// could not tell.
export function diskText(gb, locale) {
  const n = Number(gb);
  if (!(n > 0)) return 'unknown';
  return `${new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(Math.round(n))} GB`;
}

// The confirmation asked before an archival start, or null when none is
// needed (enough space, or space unknown).
export function archivalQuestion(freeGb) {
  const n = Number(freeGb);
  if (!(n > 0 && n < ARCHIVAL_NEEDS_GB)) return null;
  return `Archival needs about ${ARCHIVAL_NEEDS_GB} GB free and this drive has about ${Math.round(n)} GB. Start anyway?`;
}

export function reachText(lan, pub) {
  const p = text(pub);
  if (p === '') return 'unknown';
  return p === text(lan) ? 'Public IP · reachable' : 'Behind NAT · forward 22111';
}

function errText(e) {
  if (typeof e === 'string') return e;
  return String(e?.message ?? e);
}

// ---- page ------------------------------------------------------------------

function put(id, value) {
  const el = $(id);
  if (el) el.textContent = value;
}

async function status() {
  try {
    return await invoke('node_status');
  } catch {
    return null;
  }
}

// Ticks overlap when a request is slow; an answer to an older request must
// not overwrite what a newer one already showed (say, "running" just after
// the user pressed Stop).
function latestOnly() {
  let sent = 0;
  let shown = 0;
  return async (request, render) => {
    const seq = ++sent;
    const value = await request();
    if (seq < shown) return;
    shown = seq;
    render(value);
  };
}
const syncRender = latestOnly();
const nnRender = latestOnly();

export async function nodeEnsure() {
  if (!isDesktop) return;
  try {
    await invoke('start_node', { archival: false });
  } catch {
    // The miner start that follows reports its own failure.
  }
  detach(startSyncPoll());
}

export function applySync(rec) {
  const v = syncView(rec);
  put('d-sync', v.label);
  put('m-sync', v.label);
  setDot('d-sync-dot', v.dot);
  setDot('m-sync-dot', v.dot);
}

function syncTick() {
  return syncRender(status, applySync);
}

export function startSyncPoll() {
  if (!isDesktop) {
    put('d-sync', LIGHT_MODE.label);
    put('d-sync-detail', LIGHT_MODE.detail);
    setDot('d-sync-dot', 'g');
    return undefined;
  }
  clearInterval(syncPoll);
  syncPoll = setInterval(syncTick, SYNC_POLL_MS);
  return syncTick();
}

export function nnSetMode(mode) {
  if (mode !== 'pruned' && mode !== 'archival') return undefined;
  nnMode = mode;
  for (const m of ['pruned', 'archival']) {
    const seg = $(`nn-seg-${m}`);
    if (seg) {
      seg.classList.toggle('on', m === mode);
      seg.setAttribute('aria-pressed', String(m === mode));
    }
    const desc = $(`nn-desc-${m}`);
    if (desc) desc.hidden = m !== mode;
  }
  return mode === 'archival' ? nnCheckDisk() : undefined;
}

export function nnCheckDisk() {
  if (!isDesktop) return Promise.resolve();
  const check = (async () => {
    let gb;
    try {
      gb = await invoke('disk_free_gb');
    } catch {
      return;
    }
    const n = Number(gb);
    lastFreeGb = Number.isFinite(n) ? n : 0;
    put('nn-disk', diskText(lastFreeGb));
  })();
  diskCheck = check;
  check.then(() => {
    if (diskCheck === check) diskCheck = null;
  });
  return check;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function nnStart() {
  if (!isDesktop) {
    toast(NEEDS_DESKTOP, false);
    return;
  }
  // One start at a time: a second click during the stop-pause-start of the
  // first would stop the node the first one is starting.
  if (starting) return;
  starting = true;
  const btn = $('nn-start');
  if (btn) btn.disabled = true;
  try {
    const archival = nnMode === 'archival';
    if (archival) {
      if (diskCheck) await diskCheck;
      const question = archivalQuestion(lastFreeGb);
      if (question !== null && !globalThis.confirm(question)) return;
    }
    const wanted = archival ? 'public-archival' : 'public-pruned';
    try {
      const rec = await status();
      if (rec?.running === true && rec.mode !== wanted) {
        await invoke('stop_node');
        await sleep(MODE_SWITCH_PAUSE_MS);
      }
      await invoke('start_network_node', { archival });
      toast(archival ? 'Archival node starting. The full sync will take a while.' : 'Public node starting.');
    } catch (e) {
      toast(`Node error: ${errText(e)}`, false);
      return;
    }
    detach(nnPollStart());
  } finally {
    starting = false;
    if (btn) btn.disabled = false;
  }
}

export async function nnStop() {
  if (!isDesktop) return;
  try {
    await invoke('stop_node');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Node stopped.');
  await nnTick();
}

function renderNn(rec) {
  const v = nnView(rec);
  put('nn-state', v.state);
  setDot('nn-dot', v.dot);
  put('nn-mode', v.mode);
  put('nn-uptime', v.uptime);
  put('nn-detail', v.detail);
  if ($('d-nn')) {
    put('d-nn', v.dash);
    setDot('d-nn-dot', v.dashDot);
  }
}

export function nnTick() {
  if (!isDesktop) return Promise.resolve();
  return nnRender(status, renderNn);
}

export async function nnPeersTick() {
  if (!isDesktop) return;
  let shown = '-';
  try {
    shown = String(await invoke('node_peers'));
  } catch {
    // "-" says the count is unknown, not zero.
  }
  put('nn-peers', shown);
}

export async function nnReach() {
  if (!isDesktop) return;
  let lan;
  let pub;
  try {
    lan = await invoke('lan_ip');
    pub = await invoke('public_ip');
  } catch {
    return;
  }
  if (!$('nn-reach')) return;
  put('nn-reach', reachText(lan, pub));
}

export function nnPollStart() {
  if (!isDesktop) return undefined;
  clearInterval(nnPoll);
  clearInterval(nnPeerTimer);
  nnPoll = setInterval(nnTick, NN_POLL_MS);
  nnPeerTimer = setInterval(nnPeersTick, NN_PEERS_MS);
  return Promise.all([nnTick(), nnPeersTick(), nnReach()]);
}

function detach(p) {
  if (p && typeof p.catch === 'function') p.catch((e) => console.error(e));
}

export function wireNodeScreen() {
  $('nn-seg-pruned')?.addEventListener('click', () => detach(nnSetMode('pruned')));
  $('nn-seg-archival')?.addEventListener('click', () => detach(nnSetMode('archival')));
  $('nn-start')?.addEventListener('click', () => detach(nnStart()));
  $('nn-stop')?.addEventListener('click', () => detach(nnStop()));
  // The Mining tab's node card is this module's too. Opening the Network tab
  // starts its polls, which include the one reachability check.
  onTab('mining', startSyncPoll);
  onTab('network', nnPollStart);
  setDashSources({ startSyncPoll });
}
