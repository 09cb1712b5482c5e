// The dashboard: the wallet card, the node's sync card, the mining card, the network-node card
// and the network figures, each drawn from its service's notices. Opening the tab refreshes the
// wallet's balance and the network figures.

import { $, setDot, setText, showText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { missedText, short, velkToOvl } from '../../core/format.js';
import { mineState } from '../../core/mining-state.js';
import { withPause } from '../../core/autopilot.js';
import { LIGHT_MODE, dashNode, syncDetail, syncView } from '../../core/node-state.js';
import { onTab } from '../kit/tabs.js';
import { EXPLORER } from '../../services/settings.js';
import { hasKeystore } from '../../services/keystore.js';
import { onAccountChange, readyAccount, refreshAccount } from '../../services/account.js';
import { miningStatus, onMiningStatus } from '../../services/mining.js';
import { autopilotState, onAutopilot } from '../../services/autopilot.js';
import { keepRunningView, onKeepRunning } from '../../services/keep-running.js';
import { restartingState } from '../../core/restarts.js';
import { onNetwork, refreshNetwork } from '../../services/network.js';
import { onSyncStatus } from '../../services/node.js';
import { onPhraseCheck, phraseUnchecked } from '../../services/phrase-check.js';

// The wallet card follows the account: its address as soon as it opens, its
// balance once refreshed, and which wallet waits once it closes.
function drawAccount(acct, what) {
  if (acct) setText('d-addr', short(acct.primaryAddr, 24));
  else setText('d-addr', hasKeystore() ? 'Locked' : 'No wallet');
  if (!acct) setText('d-bal', '-');
  else if (what === 'figures') setText('d-bal', velkToOvl(acct.total));
  if (!acct || what === 'figures' || what === 'offline') showText('d-balwarn', missedText(acct?.missed));
  drawBackupReminder(acct);
}

// A wallet whose recovery phrase was never checked says so here too, until it is.
function drawBackupReminder(acct) {
  showText('d-backup-warn', acct && phraseUnchecked(acct.primaryAddr)
    ? "This wallet's recovery phrase has not been checked. Without it the funds are lost. Check it from Backup."
    : '');
}

// The sync card and the network-node card follow the node service's sync poll. In an ordinary
// browser no node runs: the sync card explains the light mode once.
function drawNode(rec) {
  if (rec?.light) {
    setText('d-sync', LIGHT_MODE.label);
    setText('d-sync-detail', LIGHT_MODE.detail);
    setDot('d-sync-dot', 'g');
    return;
  }
  const v = syncView(rec);
  setText('d-sync', v.label);
  setDot('d-sync-dot', v.dot);
  setText('d-sync-detail', syncDetail(rec));
  const nn = dashNode(rec);
  setText('d-nn', nn.dash);
  setDot('d-nn-dot', nn.dashDot);
}

// A program that waits to be started again reads "Restarting…" in amber; a pause of the
// autopilot lies over either in amber.
function drawMining({ rec, node }) {
  if (rec === null) return;
  const restarting = restartingState(keepRunningView());
  const st = withPause(restarting ?? mineState(rec, node), autopilotState().text);
  setText('d-mining', st.label);
  $('d-mining')?.classList.toggle('restarting', restarting !== null && !st.paused);
  setDot('d-mine-dot', st.dot);
  setText('d-mine-detail', st.detail);
}

function drawNetwork(f) {
  if (f === null) return;
  setText('d-diff', f.diff);
  setText('d-height', f.height);
  setText('d-hash', f.hash);
}

// The frame that first shows the dashboard's figures, as a mark a start-up measurement can read.
let drawnMarked = false;
function markDrawn() {
  if (drawnMarked) return;
  drawnMarked = true;
  globalThis.requestAnimationFrame?.(() => performance.mark('dashboard-drawn'));
}

export function renderDash() {
  const acct = readyAccount();
  drawAccount(acct, 'open');
  // Offline, the card keeps its last figure; the wallet tab says why.
  if (acct) refreshAccount().catch(() => {});
  detach(refreshNetwork());
  markDrawn();
}

// A wallet that opens, locks or switches redraws the wallet card at once, and the network
// figures with it. An opening wallet's balance is already being refreshed by the flow that
// opened it, which announces the figures; a second refresh here would scan the wallet twice.
function followAccount(acct, what) {
  drawAccount(acct, what);
  if (what === 'open' || what === 'close') detach(refreshNetwork());
}

export function wireDashboard() {
  const a = $('d-explorer');
  if (a) a.href = EXPLORER;
  onTab('dash', renderDash);
  onAccountChange(followAccount);
  onPhraseCheck(() => drawBackupReminder(readyAccount()));
  onSyncStatus(drawNode);
  onMiningStatus(drawMining);
  onKeepRunning(() => drawMining(miningStatus()));
  onAutopilot(() => drawMining(miningStatus()));
  onNetwork(drawNetwork);
}
