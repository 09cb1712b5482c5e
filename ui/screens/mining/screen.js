// The mining controller: solo mining on this machine's GPU or CPU, the
// stratum bridge for ASIC rigs, and a pool engine of the user's choice. A
// 4-second poll of `mining_status` fills the screen, the hash-rate chart, the
// dashboard's mining card and the sign on the sidebar's Mining entry.
//
// Starts need an open wallet so rewards have a home; solo and ASIC starts
// first make sure the local node runs. In an ordinary browser there is no
// native layer: starts explain that, stops and the poll do nothing.

import { $, on, setDot, setText, show } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { invoke, isDesktop } from '../../services/bridge.js';
import { onTab } from '../kit/tabs.js';
import { toast } from '../kit/toast.js';
import { readyAccount, requireWallet } from '../../services/account.js';
import { latest } from '../../core/latest.js';
import { STRATUM_PORT } from '../../core/constants.js';
import { POOL_CFG_KEY } from '../../services/storage-keys.js';
import { nodeEnsure } from '../../services/node.js';
import { addSample, drawChart } from './chart.js';
import {
  isOvrelAddress, poolArgs, poolRecord, poolRecordJson, restoredFields, summaryRows,
} from '../../core/pool.js';

export const MINE_POLL_MS = 4000;
const DASH_OFF_DETAIL = 'Solo or pool. ovHash.';

let minePoll = null;
let history = [];
// Ticks overlap when an answer is slow; an older answer never overwrites a
// newer one (say, "Active" just after the user pressed Stop).
const ticks = latest();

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
  await nodeEnsure();
  try {
    await invoke('start_solo_miner', { address });
  } catch (e) {
    toast(`Miner error: ${errText(e)}`, false);
    return;
  }
  toast('Solo mining started. It begins once the node is synced.');
  pollMine();
}

export async function soloStop() {
  if (!isDesktop) return;
  try {
    await invoke('stop_miner');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Miner stopped.');
  refreshSoon();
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
    await invoke('start_stratum');
    lan = await invoke('lan_ip');
  } catch (e) {
    toast(`Stratum error: ${errText(e)}`, false);
    return;
  }
  setText('m-stratum-url', `stratum+tcp://${lan}:${STRATUM_PORT}`);
  show('m-stratum-box', true);
  toast('ASIC stratum running. Point your rigs at it once synced.');
  pollMine();
}

export async function stratumStop() {
  if (!isDesktop) return;
  try {
    await invoke('stop_stratum');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  show('m-stratum-box', false);
  toast('Stratum stopped.');
  refreshSoon();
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
  try {
    globalThis.localStorage?.setItem(POOL_CFG_KEY, poolRecordJson(cfg));
  } catch {
    // Storage full or refused: the form still holds the values.
  }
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
  try {
    await invoke('start_pool_miner', { engine, args: poolArgs(key, cfg, value('p-customargs')) });
  } catch (e) {
    toast(`Engine error: ${errText(e)}`, false);
    return;
  }
  // The engine is the user's own program: say which one now runs.
  toast(`Engine started: ${engine}`);
  pollMine();
}

export async function poolStop() {
  if (!isDesktop) return;
  try {
    await invoke('stop_pool_miner');
  } catch (e) {
    toast(errText(e), false);
    return;
  }
  toast('Engine stopped.');
  refreshSoon();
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

export function mineView(rec) {
  const hashrate = typeof rec?.hashrate === 'string' && rec.hashrate !== '' ? rec.hashrate : '0 H/s';
  const count = (v) => (Number.isFinite(Number(v)) && v !== null && v !== '' ? Number(v) : 0);
  const on = rec?.miner === true || rec?.stratum === true;
  const rawRate = typeof rec?.hashrate === 'string' ? rec.hashrate : '';
  return {
    hashrate,
    workers: count(rec?.workers),
    blocks: count(rec?.blocks),
    on,
    dash: on ? 'Active' : 'Off',
    dashDot: on ? 'g' : 'r',
    dashDetail: on ? rawRate || 'running' : DASH_OFF_DETAIL,
  };
}

function render(rec, at) {
  const v = mineView(rec);
  setText('m-hashrate', v.hashrate);
  setText('m-workers', String(v.workers));
  setText('m-blocks', String(v.blocks));
  setText('d-mining', v.dash);
  setDot('d-mine-dot', v.dashDot);
  setText('d-mine-detail', v.dashDetail);
  show('nav-mining-live', v.on);
  $('nav-mining')?.classList.toggle('mining', v.on);
  history = addSample(history, at, v.on, rec?.hashrate);
  drawChart($('m-chart'), history, at);
}

async function tick() {
  const ticket = ticks.take();
  let rec;
  try {
    rec = await invoke('mining_status');
  } catch {
    return; // a failed tick changes nothing
  }
  if (ticket.land()) render(rec, Date.now());
}

export function pollMine() {
  if (!isDesktop) return undefined;
  clearInterval(minePoll);
  minePoll = setInterval(tick, MINE_POLL_MS);
  return tick();
}

// A stop shows its effect at once rather than at the next tick, if a poll runs.
function refreshSoon() {
  if (minePoll !== null) detach(tick());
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
  onTab('mining', pollMine);
}

export function startMining() {
  setMineMode('solo');
}
