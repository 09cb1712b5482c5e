// The Network screen, where the user runs a public node (pruned or archival).
// The node's sync state on the dashboard and the Mining screen is drawn by
// those screens from the node service's sync notices.
//
// Everything native goes through `invoke`; in an ordinary browser there is
// none, and every function here does nothing except where it must explain
// that (the start button) or can work without it (the node-type switch).
//
// What a status record reads as lives in node-view.js; the functions here
// only fetch and write.

import { tickWhenShown } from '../../services/page-shown.js';
import { $, on, setDot, setText } from '../kit/dom.js';
import { detach, sleep } from '../../core/async.js';
import { invoke, isDesktop } from '../../services/bridge.js';
import { latestOnly, status, syncNow } from '../../services/node.js';
import { startAsked, stopAsked } from '../../services/desktop-notifications.js';
import { onTab } from '../kit/tabs.js';
import { toast } from '../kit/toast.js';
import { askDialog } from '../kit/dialogs.js';
import { NEEDS_DESKTOP, archivalQuestion, diskText, nnView, reachText, startAnswerText } from './view.js';

export const NN_POLL_MS = 4000;
export const NN_PEERS_MS = 15000;
// A running daemon keeps its mode, so a change of mode is stop, pause, start;
// the pause lets the old daemon let go of its ports and data folder.
export const MODE_SWITCH_PAUSE_MS = 900;

let nnMode = 'pruned';
let nnPoll = null;
let nnPeerTimer = null;
let lastFreeGb = 0;
// The free-space question in flight, if any: a quick click on "Start node"
// right after choosing Archival waits for it instead of skipping the warning.
let diskCheck = null;
let starting = false;

function errText(e) {
  if (typeof e === 'string') return e;
  return String(e?.message ?? e);
}

const nnRender = latestOnly();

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
    setText('nn-disk', diskText(lastFreeGb));
  })();
  diskCheck = check;
  check.then(() => {
    if (diskCheck === check) diskCheck = null;
  });
  return check;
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
      if (question !== null && !(await askDialog({ title: 'Archival node', lines: [question], ok: 'Start anyway' }))) {
        return;
      }
    }
    const wanted = archival ? 'public-archival' : 'public-pruned';
    try {
      const rec = await status();
      if (rec?.running === true && rec.mode !== wanted) {
        stopAsked('node');
        await invoke('stop_node');
        await sleep(MODE_SWITCH_PAUSE_MS);
      }
      startAsked('node');
      toast(startAnswerText(await invoke('start_network_node', { archival }), archival));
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
    stopAsked('node');
    await invoke('stop_node');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Node stopped.');
  // One reading for this card and the dashboard's and the mining screen's: all show the stop together.
  const rec = await syncNow();
  if (rec !== undefined) renderNn(rec);
}

function renderNn(rec) {
  const v = nnView(rec);
  setText('nn-state', v.state);
  setDot('nn-dot', v.dot);
  setText('nn-mode', v.mode);
  setText('nn-uptime', v.uptime);
  setText('nn-detail', v.detail);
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
  setText('nn-peers', shown);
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
  setText('nn-reach', reachText(lan, pub));
}

// Both polls only draw this screen: hidden, they ask nothing, and catch up when it shows.
const nnShownTick = tickWhenShown(() => nnTick());
const nnShownPeersTick = tickWhenShown(() => nnPeersTick());

export function nnPollStart() {
  if (!isDesktop) return undefined;
  clearInterval(nnPoll);
  clearInterval(nnPeerTimer);
  nnPoll = setInterval(nnShownTick, NN_POLL_MS);
  nnPeerTimer = setInterval(nnShownPeersTick, NN_PEERS_MS);
  return Promise.all([nnTick(), nnPeersTick(), nnReach()]);
}

export function wireNodeScreen() {
  on('nn-seg-pruned', 'click', () => nnSetMode('pruned'));
  on('nn-seg-archival', 'click', () => nnSetMode('archival'));
  on('nn-start', 'click', nnStart);
  on('nn-stop', 'click', nnStop);
  // Opening the Network tab starts its polls, which include the one reachability check.
  onTab('network', nnPollStart);
}
