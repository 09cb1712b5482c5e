// What a `mining_status` answer and the node's state read as on the mining screen, the
// dashboard's mining card and the buttons: the programs that run and their rates, whether they
// can mine, the bridge's rigs and which of them went silent. Pure: records in, texts out.
import {
  OFF_DETAIL, count, figures, mineState, nodeReady, rateLine, rateView, sourcesOf, text,
} from '../../core/mining-state.js';

export { OFF_DETAIL, figures, mineState, nodeReady, rateLine, rateView, sourcesOf };

/** How long a rig missing from the bridge's table stays listed as offline. */
export const OFFLINE_SHOW_MS = 10 * 60 * 1000;

const TITLES = { miner: 'Solo · GPU / CPU', stratum: 'ASIC bridge', pool: 'Pool engine' };
const ORDER = ['miner', 'stratum', 'pool'];

/** A card per running program, in a fixed order: `{ key, title, rate, note }`. */
export function sourceCards(rec) {
  const s = sourcesOf(rec);
  return ORDER.filter((k) => s[k].running).map((k) => ({ key: k, title: TITLES[k], ...rateView(s[k].hashrate) }));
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
