// The Mining screen: solo mining on this machine's GPU or CPU, the stratum
// bridge for ASIC rigs, and a pool engine of the user's choice. The mining
// service's status notices fill the screen and the hash-rate chart; the
// dashboard's card and the sidebar's sign draw themselves from the same notices.
//
// Starts need an open wallet so rewards have a home; solo and ASIC starts
// first make sure the local node runs. In an ordinary browser there is no
// native layer: starts explain that, stops and the poll do nothing.

import { $, on, patchChildren, setDisabled, setDot, setText, show, showText } from '../kit/dom.js';
import { invoke, isDesktop } from '../../services/bridge.js';
import { onTab } from '../kit/tabs.js';
import { toast } from '../kit/toast.js';
import { readyAccount, requireWallet } from '../../services/account.js';
import { STRATUM_PORT } from '../../core/constants.js';
import { ENGINE_PATH_KEY, POOL_CFG_KEY } from '../../services/storage-keys.js';
import { nodeEnsure, onSyncStatus } from '../../services/node.js';
import { syncView } from '../../core/node-state.js';
import { miningStatus, onMiningStatus, refreshMining, startRole, stopRole } from '../../services/mining.js';
import { autopilotState, forgetPause, onAutopilot } from '../../services/autopilot.js';
import { withPause } from '../../core/autopilot.js';
import { wireAutopilotCard } from './autopilot-card.js';
import { askDialog } from '../kit/dialogs.js';
import { drawWhenShown } from '../../services/page-shown.js';
import { addSample, drawChart } from './chart.js';
import { buttonsDisabled, figures, mineState, rigTable, sourceCards, sourcesOf, trackRigs } from './view.js';
import { restartingState } from '../../core/restarts.js';
import { stallText, tallyBlocks, trackShares } from '../../core/mining-tally.js';
import { keepRunningView, onKeepRunning } from '../../services/keep-running.js';
import {
  isOvrelAddress, poolArgs, poolRecord, poolRecordJson, restoredFields, summaryRows,
} from '../../core/pool.js';
import { storeSetting } from '../../services/stored.js';
import { detach } from '../../core/async.js';

let history = [];
// The bridge's rigs as seen so far, and the time of the last answer drawn.
let rigs = new Map();
let drawnAt = 0;
// When each rig's shares last grew, and the blocks found in this run of mining.
let shares = new Map();
let blocks = null;
let notedAt = 0;
// What the source cards show, as text: rebuilt only when it changed.
let sourcesDrawn = '';

function errText(e) {
  if (typeof e === 'string') return e;
  return String(e?.message ?? e);
}

function value(id) {
  return $(id)?.value ?? '';
}

function primaryAddr() {
  const addr = readyAccount()?.primaryAddr;
  return typeof addr === 'string' ? addr : '';
}

export function setMineMode(m) {
  if (m !== 'solo' && m !== 'pool') return;
  for (const k of ['solo', 'pool']) {
    const panel = $(`m-${k}`);
    if (panel) panel.hidden = k !== m;
    const seg = $(`mode-${k}`);
    if (seg) {
      seg.classList.toggle('on', k === m);
      seg.setAttribute('aria-pressed', String(k === m));
    }
  }
}

// ---- solo ----

export async function soloStartGpu() {
  if (!isDesktop) {
    toast('Solo mining needs the desktop app.', false);
    return;
  }
  if (!requireWallet()) return;
  const address = value('m-solo-addr').trim() || primaryAddr();
  if (!isOvrelAddress(address)) {
    toast('Enter your OVREL address to mine to.', false);
    return;
  }
  if (!(await sameGpuAgreed('pool'))) return;
  await nodeEnsure();
  try {
    await startRole('miner', { address });
  } catch (e) {
    toast(`Miner error: ${errText(e)}`, false);
    return;
  }
  toast('Solo mining started. It begins once the node is synced.');
}

export async function soloStop() {
  if (!isDesktop) return;
  // A Stop during a pause is the user's word: the miner stays off when the pause ends.
  forgetPause('miner');
  try {
    await stopRole('miner');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Miner stopped.');
}

// ---- ASIC stratum ----

export async function stratumStart() {
  if (!isDesktop) {
    toast('The ASIC stratum server needs the desktop app.', false);
    return;
  }
  if (!requireWallet()) return;
  await nodeEnsure();
  let lan;
  try {
    await startRole('stratum');
    lan = await invoke('lan_ip');
  } catch (e) {
    toast(`Stratum error: ${errText(e)}`, false);
    return;
  }
  setText('m-stratum-url', `stratum+tcp://${lan}:${STRATUM_PORT}`);
  show('m-stratum-box', true);
  toast('ASIC stratum running. Point your rigs at it once synced.');
}

export async function stratumStop() {
  if (!isDesktop) return;
  try {
    await stopRole('stratum');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  show('m-stratum-box', false);
  toast('Stratum stopped.');
}

export function copyEndpoint() {
  const text = $('m-stratum-url')?.textContent ?? '';
  try {
    const p = globalThis.navigator?.clipboard?.writeText(text);
    if (p && typeof p.catch === 'function') p.catch(() => {});
  } catch {
    // The endpoint stays selectable on screen.
  }
  toast('Endpoint copied.');
}

// ---- pool ----

export function poolCfg() {
  return poolRecord(
    { url: value('p-url'), wallet: value('p-wallet'), worker: value('p-worker'), pass: value('p-pass') },
    primaryAddr(),
  );
}

function savePoolCfg(cfg) {
  // Storage full or refused: the form still holds the values, and the user is told.
  detach(storeSetting(POOL_CFG_KEY, poolRecordJson(cfg), 'The pool settings'));
}

function fillSummary(el, cfg) {
  const doc = globalThis.document;
  const heading = doc.createElement('div');
  heading.className = 'cap';
  heading.textContent = 'Paste these into your ASIC (or GPU miner)';
  const rows = summaryRows(cfg).map(([label, v]) => {
    const row = doc.createElement('div');
    row.className = 'kv';
    const k = doc.createElement('span');
    k.textContent = label;
    const val = doc.createElement('span');
    val.className = 'mono';
    val.textContent = v;
    row.append(k, val);
    return row;
  });
  el.replaceChildren(heading, ...rows);
}

export function poolShow() {
  const cfg = poolCfg();
  if (cfg.url === '') {
    toast('Enter the pool stratum URL.', false);
    return;
  }
  if (!isOvrelAddress(cfg.wallet)) {
    toast('Enter your OVREL payout address.', false);
    return;
  }
  savePoolCfg(cfg);
  const summary = $('p-summary');
  if (summary) {
    fillSummary(summary, cfg);
    summary.hidden = false;
  }
  toast('Settings ready.');
}

export async function poolStart() {
  if (!isDesktop) {
    toast('Running an engine needs the desktop app.', false);
    return;
  }
  if (!requireWallet()) return;
  const cfg = poolCfg();
  if (cfg.url === '' || !isOvrelAddress(cfg.wallet)) {
    toast('Enter the pool URL and your OVREL address.', false);
    return;
  }
  const key = value('p-engine');
  const engine = value('p-enginepath').trim();
  if (engine === '') {
    toast('Enter the path to your miner executable.', false);
    return;
  }
  savePoolCfg(cfg);
  saveEnginePath(engine);
  if (!(await sameGpuAgreed('miner'))) return;
  try {
    await startRole('pool', { engine, args: poolArgs(key, cfg, value('p-customargs')) });
  } catch (e) {
    const why = errText(e);
    // The user must see which file was tried, whatever the error says.
    toast(`Engine error: ${why.includes(engine) ? why : `${why} (${engine})`}`, false);
    return;
  }
  // The engine is the user's own program: say which one now runs.
  toast(`Engine started: ${engine}`);
}

export async function poolStop() {
  if (!isDesktop) return;
  forgetPause('pool');
  try {
    await stopRole('pool');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Engine stopped.');
}

// The solo miner and a pool engine both take the GPU: starting one while the
// other runs is asked first. `other` names the one that may be running.
async function sameGpuAgreed(other) {
  let { rec } = miningStatus();
  try {
    rec = await invoke('mining_status');
  } catch {
    // The last answer of the poll will do.
  }
  if (!sourcesOf(rec)[other].running) return true;
  const running = other === 'pool' ? 'A pool engine' : 'The solo miner';
  return askDialog({
    title: 'Both use the same GPU',
    lines: [
      `${running} is already running on this machine's GPU.`,
      'Running both splits the GPU between them, and each earns less. Start anyway?',
    ],
    ok: 'Start anyway',
    cancel: 'Cancel',
    danger: false,
  });
}

function saveEnginePath(path) {
  detach(storeSetting(ENGINE_PATH_KEY, path, 'The pool engine path'));
}

function restoreEnginePath() {
  let path = null;
  try {
    path = globalThis.localStorage?.getItem(ENGINE_PATH_KEY) ?? null;
  } catch {
    return;
  }
  const el = $('p-enginepath');
  if (el && typeof path === 'string' && path !== '' && el.value === '') el.value = path;
}

export function showCustomArgs() {
  show('p-customwrap', value('p-engine') === 'custom');
}

// The desktop's own file chooser; typing the path works as well.
export async function browseEngine() {
  if (!isDesktop) return;
  const btn = $('p-browse');
  if (btn) btn.disabled = true;
  try {
    const path = await invoke('choose_file', { title: 'Choose your mining engine' });
    if (typeof path === 'string' && path !== '' && $('p-enginepath')) $('p-enginepath').value = path;
  } catch (e) {
    toast(errText(e), false);
  } finally {
    if (btn) btn.disabled = false;
  }
}

// ---- status ----

function sourceCard(card, table) {
  const doc = globalThis.document;
  const el = doc.createElement('div');
  el.className = 'card m-source';
  el.dataset.source = card.key;
  const cap = doc.createElement('div');
  cap.className = 'cap';
  cap.textContent = card.title;
  const rate = doc.createElement('div');
  rate.className = 'big fig';
  rate.textContent = card.text;
  el.append(cap, rate);
  if (card.note) {
    const note = doc.createElement('div');
    note.className = 'detail';
    note.textContent = card.note;
    el.append(note);
  }
  if (table && table.rows.length > 0) el.append(rigTableEl(table));
  return el;
}

function rigTableEl(table) {
  const doc = globalThis.document;
  const el = doc.createElement('table');
  el.className = 'rigs';
  const head = doc.createElement('tr');
  for (const h of table.headers) {
    const th = doc.createElement('th');
    th.textContent = h;
    head.append(th);
  }
  el.append(head);
  for (const r of table.rows) {
    const tr = doc.createElement('tr');
    tr.dataset.rig = r.worker;
    const name = doc.createElement('td');
    name.textContent = r.worker;
    tr.append(name);
    if (r.offline) {
      tr.className = 'offline';
      const td = doc.createElement('td');
      td.colSpan = table.headers.length - 1;
      td.textContent = r.offline;
      tr.append(td);
    } else {
      for (const c of [r.rate, ...r.cells]) {
        const td = doc.createElement('td');
        td.className = 'fig';
        td.textContent = c;
        tr.append(td);
      }
      const stalled = stallText(shares, r.worker, drawnAt);
      if (stalled) {
        // A frozen rig keeps its connection and its last rate: say that no shares come.
        tr.className = 'stalled';
        const note = doc.createElement('span');
        note.className = 'stall';
        note.textContent = stalled;
        name.append(' ', note);
      }
    }
    el.append(tr);
  }
  return el;
}

function drawSources(rec) {
  const box = $('m-sources');
  if (!box || !globalThis.document?.createElement) return;
  const table = rigTable(rigs, rec);
  const cards = sourceCards(rec);
  // A rig's stall note comes with time alone, so it is part of what the cards show.
  const stalls = table.rows.map((r) => stallText(shares, r.worker, drawnAt));
  const drawn = JSON.stringify([cards, table, stalls]);
  if (drawn === sourcesDrawn && box.childElementCount > 0) return;
  sourcesDrawn = drawn;
  patchChildren(box, cards.map((c) => sourceCard(c, c.key === 'stratum' ? table : null)));
}

// The screen's own state line; the dashboard and the sidebar draw theirs from the same notices.
// A program that waits to be started again reads "Restarting…" in amber, and a pause of the
// autopilot lies over either in amber (a paused program is never restarted).
let lastState = null;
function drawState(rec, node) {
  lastState = { rec, node };
  const restarting = restartingState(keepRunningView());
  const st = withPause(restarting ?? mineState(rec, node), autopilotState().text);
  setText('m-state', st.label);
  $('m-state')?.classList.toggle('restarting', restarting !== null && !st.paused);
  setDot('m-state-dot', st.dot);
  setText('m-state-detail', st.detail);
}

function render(rec, at) {
  const f = figures(rec);
  setText('m-hashrate', f.text);
  showText('m-hashrate-note', f.note);
  setText('m-workers', String(f.workers));
  setText('m-blocks', String(blocks.shown));
  drawSources(rec);
  for (const [id, off] of Object.entries(buttonsDisabled(rec))) setDisabled(id, off);
  drawChart($('m-chart'), history, at);
}

// The screen's node card; in an ordinary browser no node runs and the card is left as it is.
function drawSync(rec) {
  if (rec?.light) return;
  const v = syncView(rec);
  setText('m-sync', v.label);
  setDot('m-sync-dot', v.dot);
}

// A status answer redraws the figures; a node record alone only the state line. Drawn for a
// viewer only: while the window is hidden the rigs and the chart's samples are kept up, and the
// latest answer is drawn the moment it shows.
const draw = drawWhenShown((rec, node, at) => {
  drawState(rec, node);
  if (at === drawnAt) return;
  drawnAt = at;
  render(rec, at);
});

function follow({ rec, node, at }) {
  if (rec === null) return;
  if (at !== notedAt) {
    notedAt = at;
    rigs = trackRigs(rigs, rec, at);
    shares = trackShares(shares, rec, at);
    blocks = tallyBlocks(blocks, rec, keepRunningView().continuing);
    history = addSample(history, at, rec?.miner === true || rec?.stratum === true, rec?.hashrate);
  }
  draw(rec, node, at);
}

function restorePoolFields() {
  let saved = null;
  try {
    saved = globalThis.localStorage?.getItem(POOL_CFG_KEY) ?? null;
  } catch {
    return;
  }
  const f = restoredFields(saved);
  if (f.url !== undefined && $('p-url')) $('p-url').value = f.url;
  if (f.worker !== undefined && $('p-worker')) $('p-worker').value = f.worker;
}

// A start waits for the node and the native answer; a second click meanwhile
// would only send the same start again.
const inFlight = new Set();
function exclusive(fn) {
  return async () => {
    if (inFlight.has(fn)) return;
    inFlight.add(fn);
    try {
      await fn();
    } finally {
      inFlight.delete(fn);
    }
  };
}

export function wireMining() {
  on('mode-solo', 'click', () => setMineMode('solo'));
  on('mode-pool', 'click', () => setMineMode('pool'));
  on('m-gpu-start', 'click', exclusive(soloStartGpu));
  on('m-gpu-stop', 'click', soloStop);
  on('m-asic-start', 'click', exclusive(stratumStart));
  on('m-asic-stop', 'click', stratumStop);
  on('m-stratum-copy', 'click', copyEndpoint);
  on('p-save', 'click', poolShow);
  on('p-start', 'click', exclusive(poolStart));
  on('p-stop', 'click', poolStop);
  on('p-engine', 'change', showCustomArgs);
  on('p-browse', 'click', browseEngine);
  // The chooser is the desktop's; in a browser the path is typed.
  if (!isDesktop) show('p-browse', false);
  restorePoolFields();
  restoreEnginePath();
  onMiningStatus(follow);
  onAutopilot(() => {
    const { rec, node } = miningStatus();
    if (rec !== null) drawState(rec, node);
  });
  wireAutopilotCard();
  onSyncStatus(drawSync);
  onKeepRunning(() => {
    if (lastState) drawState(lastState.rec, lastState.node);
  });
  // Opening the tab shows figures of now, not of up to one poll ago.
  onTab('mining', refreshMining);
}

export function startMining() {
  setMineMode('solo');
}
