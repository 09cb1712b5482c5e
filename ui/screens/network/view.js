// What the node's records read as on screen: the sync cards, the Network
// screen's card, uptime, free disk space and reachability. Pure: records and
// numbers in, texts out.

import { P2P_PORT } from '../../core/constants.js';
import { LIGHT_MODE, dashNode, flags, syncLabel, syncView, text } from '../../core/node-state.js';

export { LIGHT_MODE, syncView };

export const ARCHIVAL_NEEDS_GB = 600;

export const NEEDS_DESKTOP = 'Running a node needs the desktop app.';

/**
 * What a start's answer reads as: "running" says the daemon was already there, so nothing
 * is starting; anything else is a fresh start.
 */
export function startAnswerText(answer, archival) {
  if (answer === 'running') return archival ? 'The archival node is already running.' : 'The public node is already running.';
  return archival ? 'Archival node starting. The full sync will take a while.' : 'Public node starting.';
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
  const { dash, dashDot } = dashNode(rec);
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
  return p === text(lan) ? 'Public IP · reachable' : `Behind NAT · forward ${P2P_PORT}`;
}
