// What the node's status record means on every card that shows it: the sync cards of the
// dashboard and the Mining screen, the dashboard's network-node card. Pure: records in, texts out.

export const LIGHT_MODE = Object.freeze({
  label: 'Light mode',
  detail: 'Wallet runs on the public network. Start mining to run a full Ovrel node.',
});
// While no node runs, the wallet still works through the public network.
export const NOT_RUNNING_DETAIL = 'Wallet runs on the public network. Start mining to run a full node.';

export function flags(rec) {
  return { running: rec?.running === true, synced: rec?.running === true && rec?.synced === true };
}

export function syncLabel({ running, synced }, detail) {
  if (!running) return 'Not running';
  if (synced) return 'Synced';
  return detail ? `Syncing · ${detail}` : 'Syncing…';
}

export function text(v) {
  return typeof v === 'string' ? v : '';
}

// What a node_status record (or none, for a failed request) reads as on the
// sync cards.
export function syncView(rec) {
  const f = flags(rec);
  return { label: syncLabel(f, text(rec?.detail)), dot: !f.running ? 'r' : f.synced ? 'g' : 'a' };
}

// The sync card's second line: where the node runs and for what, once it runs.
export function syncDetail(rec) {
  if (rec?.running !== true) return NOT_RUNNING_DETAIL;
  return text(rec?.mode).startsWith('public')
    ? 'Runs on this computer as a public node.'
    : 'Runs on this computer for mining.';
}

// The dashboard's network-node card: whether a public node helps the network.
export function dashNode(rec) {
  const f = flags(rec);
  if (!f.running) return { dash: 'Off', dashDot: 'r' };
  const pub = text(rec?.mode).startsWith('public');
  return { dash: pub ? (f.synced ? 'Public · synced' : 'Public · syncing') : 'Local', dashDot: pub && f.synced ? 'g' : 'a' };
}
