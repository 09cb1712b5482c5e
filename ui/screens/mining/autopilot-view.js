// What the keep-running service's state reads as on the Autopilot card and in the mining
// states: the card's state line, a block per program that has something to tell, the recent
// events, and the "Restarting…" state. Pure: the service's view and the time in, texts out.

const TITLES = { node: 'Local node', miner: 'Solo miner', stratum: 'ASIC bridge', pool: 'Pool engine' };
const ROLES = ['node', 'miner', 'stratum', 'pool'];
export const KEEP_EVENTS_SHOWN = 20;

/** A local clock time as hh:mm:ss. */
export function clock(ms) {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

function roleOf(view, r) {
  return view?.roles?.[r] ?? null;
}

/** The card's state line `{ text, tone }`: a restart that waits first, then a program given up on. */
export function cardState(view) {
  for (const tone of ['a', 'r']) {
    for (const r of ROLES) {
      const v = roleOf(view, r);
      if (v && v.tone === tone && v.line) return { text: `${TITLES[r]} · ${v.line}`, tone };
    }
  }
  const on = ROLES.filter((r) => roleOf(view, r)?.on === true).length;
  return { text: on === 0 ? 'Programs that stop by themselves stay stopped.' : 'Nothing to report.', tone: '' };
}

/**
 * A block per program with something to tell: `{ role, title, line, tone, restarts, lastEnd,
 * lines }`, in a fixed order.
 */
export function programBlocks(view) {
  const out = [];
  for (const r of ROLES) {
    const v = roleOf(view, r);
    if (!v || (!v.lastEnd && !(v.restarts > 0))) continue;
    out.push({
      role: r,
      title: TITLES[r],
      line: v.line,
      tone: v.tone,
      restarts: `Restarts in the last hour: ${v.restarts ?? 0}`,
      lastEnd: v.lastEnd ? `Last end: ${v.lastEnd.how} at ${clock(v.lastEnd.at)}` : '',
      lines: Array.isArray(v.lastEnd?.lines) ? v.lastEnd.lines : [],
    });
  }
  return out;
}

/** The recent events of every program, newest first, each "hh:mm:ss Title: text". */
export function eventRecords(view) {
  const all = [];
  for (const r of ROLES) for (const e of [...(roleOf(view, r)?.events ?? [])].reverse()) all.push({ at: e.at, text: `${TITLES[r]}: ${e.text}` });
  return all.sort((a, b) => b.at - a.at).slice(0, KEEP_EVENTS_SHOWN);
}

export function eventLines(view) {
  const all = [];
  // Newest first within a program too, so that events of one moment keep their order when sorted.
  for (const r of ROLES) for (const e of [...(roleOf(view, r)?.events ?? [])].reverse()) all.push({ ...e, role: r });
  all.sort((a, b) => b.at - a.at);
  return all.slice(0, KEEP_EVENTS_SHOWN).map((e) => `${clock(e.at)} ${TITLES[e.role]}: ${e.text}`);
}
