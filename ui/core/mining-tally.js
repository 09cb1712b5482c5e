// Figures that need more than one status answer to be honest: the blocks found in a run of
// mining, which never fall when a program's own count does, and when each of the bridge's rigs
// last had a share accepted. Pure: the previous tally, an answer and the time in; a tally out.

/** How long a rig's accepted shares may stand still before it is flagged. */
export const STALL_MS = 3 * 60 * 1000;

function count(v) {
  return Number.isInteger(v) && v >= 0 ? v : 0;
}

function source(rec, key) {
  const s = rec?.sources?.[key];
  return s && typeof s === 'object' ? s : null;
}

// Whether each program runs; an answer without `sources` tells the bridge or the solo miner.
function running(rec) {
  if (rec?.sources && typeof rec.sources === 'object') {
    return { miner: source(rec, 'miner')?.running === true, stratum: source(rec, 'stratum')?.running === true };
  }
  const bridge = rec?.stratum === true;
  return { miner: !bridge && rec?.miner === true, stratum: bridge };
}

// The total split into the solo miner's own count and the bridge's rest.
function reported(rec, on) {
  const total = count(rec?.blocks);
  const miner = on.miner ? Math.min(count(source(rec, 'miner')?.blocks), total) : 0;
  return { miner, stratum: on.stratum ? total - miner : 0 };
}

/**
 * The blocks found so far in this run of mining: `{ runs, banked, shown }` after one answer.
 * Each program's count is the highest it reported since it started (a rig reconnecting, or a
 * found-block line leaving the log's window, never lowers it); a program that ended keeps its
 * count in `banked`. The run ends, and the count starts again from 0, when nothing mines and
 * nothing waits to be started again (`continuing`).
 */
export function tallyBlocks(prev, rec, continuing = false) {
  const on = running(rec);
  const now = reported(rec, on);
  let banked = prev?.banked ?? 0;
  const runs = {};
  for (const k of ['miner', 'stratum']) {
    const was = prev?.runs?.[k] ?? null;
    if (on[k]) runs[k] = Math.max(was ?? 0, now[k]);
    else if (was !== null) banked += was;
  }
  if (!on.miner && !on.stratum && !continuing) banked = 0;
  return { runs, banked, shown: banked + (runs.miner ?? 0) + (runs.stratum ?? 0) };
}

// A rig's accepted shares: the first figure of the column whose name starts with "acc"
// ("acc/stl/inv" reads 120 from "120/0/0"); null when the table has no such column.
function accepted(rig, headers) {
  const name = headers.find((h) => typeof h === 'string' && /^acc/i.test(h.trim()));
  if (name === undefined) return null;
  const cell = rig?.columns?.[name];
  const m = typeof cell === 'string' ? /^\s*(\d+)/.exec(cell) : null;
  return m ? Number(m[1]) : null;
}

/**
 * When each listed rig's accepted shares last grew: a Map from worker name to `{ accepted,
 * since }`, after one answer at `now`. A rig seen for the first time starts its clock then; a
 * count that falls (the rig reconnected) is no new share; a rig without a share count is not
 * followed; a stopped bridge forgets every rig.
 */
export function trackShares(known, rec, now) {
  const bridge = source(rec, 'stratum');
  const next = new Map();
  if (bridge?.running !== true || !Array.isArray(bridge.rigs)) return next;
  const headers = Array.isArray(bridge.headers) ? bridge.headers : [];
  for (const rig of bridge.rigs) {
    if (typeof rig?.worker !== 'string') continue;
    const n = accepted(rig, headers);
    if (n === null) continue;
    const was = known.get(rig.worker);
    next.set(rig.worker, was && n <= was.accepted ? { accepted: was.accepted, since: was.since } : { accepted: n, since: now });
  }
  return next;
}

/** A local clock time as hh:mm. */
function hhmm(ms) {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** "no shares since hh:mm" for a rig whose shares stood still for `STALL_MS`, else ''. */
export function stallText(shares, worker, now) {
  const s = shares.get(worker);
  return s && now - s.since >= STALL_MS ? `no shares since ${hhmm(s.since)}` : '';
}
