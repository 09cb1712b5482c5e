// What a `mining_status` answer and the node's state mean, for every place that shows them
// (the mining screen, the dashboard's mining card, the sidebar's sign) and the services that
// act on them. Pure: records in, readings out.
import { AS_PRINTED, showHashrate } from './hashrate.js';

export const OFF_DETAIL = 'Solo or pool. ovHash.';

export function text(v) {
  return typeof v === 'string' ? v : '';
}

export function count(v) {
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

