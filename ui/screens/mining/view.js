// What a `mining_status` answer and the node's state read as on the mining screen, the
// dashboard's mining card and the buttons: the programs that run and their rates, whether they
// can mine, the bridge's rigs and which of them went silent. Pure: records in, texts out.
import { AS_PRINTED, showHashrate } from '../../core/hashrate.js';

/** How long a rig missing from the bridge's table stays listed as offline. */
export const OFFLINE_SHOW_MS = 10 * 60 * 1000;
export const OFF_DETAIL = 'Solo or pool. ovHash.';

const TITLES = { miner: 'Solo · GPU / CPU', stratum: 'ASIC bridge', pool: 'Pool engine' };
const ORDER = ['miner', 'stratum', 'pool'];

function text(v) {
  return typeof v === 'string' ? v : '';
}

function count(v) {
  const n = Number(v);
  return v !== null && v !== '' && typeof v !== 'boolean' && Number.isInteger(n) && n >= 0 ? n : 0;
}

/** A rate as shown: the normalised text, and the note a unitless reading carries. */
export function rateView(printed) {
  const r = showHashrate(printed);
  return { text: r.text, note: r.scaled ? '' : AS_PRINTED };
}

/** The rate in one line, for places with room for one text only. */
export function rateLine(printed) {
  const r = rateView(printed);
  return r.note ? `${r.text} (${r.note})` : r.text;
}

/**
 * Each program's own record: `{ running, hashrate, headers, rigs }`. An answer without
 * `sources` (an older native side) tells only the headline: it goes to the bridge when that
 * runs, else to the solo miner.
 */
export function sourcesOf(rec) {
  const s = rec?.sources;
  const one = (v) => ({
    running: v?.running === true,
    hashrate: text(v?.hashrate),
    headers: Array.isArray(v?.headers) ? v.headers.filter((h) => typeof h === 'string') : [],
    rigs: Array.isArray(v?.rigs) ? v.rigs.filter((r) => r && typeof r.worker === 'string') : [],
  });
  if (s && typeof s === 'object') return { miner: one(s.miner), stratum: one(s.stratum), pool: one(s.pool) };
  const bridge = rec?.stratum === true;
  const headline = { running: true, hashrate: text(rec?.hashrate) };
  return {
    miner: one(!bridge && rec?.miner === true ? headline : null),
    stratum: one(bridge ? headline : null),
    pool: one(null),
  };
}

/** A card per running program, in a fixed order: `{ key, title, rate, note }`. */
export function sourceCards(rec) {
  const s = sourcesOf(rec);
  return ORDER.filter((k) => s[k].running).map((k) => ({ key: k, title: TITLES[k], ...rateView(s[k].hashrate) }));
}

/** Whether the local node can serve a miner: running and synced. */
export function nodeReady(node) {
  return node?.running === true && node?.synced === true;
}

/**
 * The mining state: `{ label, dot, detail, on }`. "Active" only when something can mine:
 * the solo miner and the bridge need the local node running and synced, and until then
 * wait for it (amber); a pool engine needs only its pool.
 */
export function mineState(rec, node) {
  const s = sourcesOf(rec);
  const on = rec?.miner === true || rec?.stratum === true;
  if (!on) return { label: 'Off', dot: 'r', detail: OFF_DETAIL, on };
  const needsNode = s.miner.running || s.stratum.running;
  if (needsNode && !s.pool.running && !nodeReady(node)) {
    const why = node?.running === true ? 'The local node is still syncing.' : 'The local node is not running.';
    return { label: 'Waiting for node', dot: 'a', detail: why, on };
  }
  return { label: 'Active', dot: 'g', detail: text(rec?.hashrate) === '' ? 'running' : rateLine(rec.hashrate), on };
}

/** The headline figures: `{ rate, note, workers, blocks }`. */
export function figures(rec) {
  return { ...rateView(rec?.hashrate), workers: count(rec?.workers), blocks: count(rec?.blocks) };
}

/** Which buttons are disabled: a start while its program runs, a stop while it does not. */
export function buttonsDisabled(rec) {
  const s = sourcesOf(rec);
  return {
    'm-gpu-start': s.miner.running, 'm-gpu-stop': !s.miner.running,
    'm-asic-start': s.stratum.running, 'm-asic-stop': !s.stratum.running,
    'p-start': s.pool.running, 'p-stop': !s.pool.running,
  };
}

/**
 * The rigs known so far, after one answer at `now`: a Map from worker name to
 * `{ rig, missingSince }`. Listed rigs come first, in table order; a rig gone from the list
 * is kept with the time it was first missed, for `OFFLINE_SHOW_MS`. A table cut at the log
 * window's start lists fewer rigs than it counts: then nobody is judged missing. A stopped
 * bridge forgets every rig.
 */
export function trackRigs(known, rec, now) {
  const bridge = sourcesOf(rec).stratum;
  const next = new Map();
  if (!bridge.running) return next;
  for (const rig of bridge.rigs) next.set(rig.worker, { rig, missingSince: null });
  const cut = bridge.rigs.length < count(rec?.workers);
  for (const [name, was] of known) {
    if (next.has(name)) continue;
    if (cut && was.missingSince === null) {
      next.set(name, was);
      continue;
    }
    const since = was.missingSince ?? now;
    if (now - since < OFFLINE_SHOW_MS) next.set(name, { rig: was.rig, missingSince: since });
  }
  return next;
}

/** A local clock time as hh:mm. */
export function hhmm(ms) {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/**
 * The rig table: header texts, then a row per rig `{ worker, cells, offline }`, cells in
 * header order. An offline rig keeps its name and reads "offline since hh:mm".
 */
export function rigTable(known, rec) {
  const headers = sourcesOf(rec).stratum.headers;
  const rows = [...known.values()].map(({ rig, missingSince }) => {
    const offline = missingSince === null ? '' : `offline since ${hhmm(missingSince)}`;
    const cells = offline ? headers.map(() => '') : headers.map((h) => text(rig.columns?.[h]));
    return { worker: rig.worker, rate: offline ? '' : rateLine(rig.hashrate), cells, offline };
  });
  return { headers: ['Rig', 'Hashrate', ...headers], rows };
}
