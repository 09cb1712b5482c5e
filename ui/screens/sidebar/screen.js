// The window's frame around the screens: the sidebar's signs (mining and AI mining running, the
// network line, the mode line, a test network's badge) and the ticker of network figures above
// the content. Each is drawn from its service's notices; the screens never write here.
import { setClass, setDot, setText, setTitle, show } from '../kit/dom.js';
import { mineState } from '../../core/mining-state.js';
import { withPause } from '../../core/autopilot.js';
import { autopilotState, onAutopilot } from '../../services/autopilot.js';
import { isDesktop } from '../../services/bridge.js';
import { earnState, onEarn } from '../../services/earn.js';
import { miningStatus, onMiningStatus } from '../../services/mining.js';
import { keepRunningView, onKeepRunning } from '../../services/keep-running.js';
import { restartingState } from '../../core/restarts.js';
import { onNetwork } from '../../services/network.js';

// Ticker cells are narrow; a long figure is cut there and shown whole on hover.
function tick(id, value) {
  setText(id, value);
  setTitle(id, value);
}

function drawNetwork(f) {
  if (f === null) {
    setText('net-status', 'Network unreachable');
    setDot('net-dot', 'r');
    return;
  }
  tick('tk-diff', f.diff);
  tick('tk-height', f.height);
  tick('tk-hash', f.hash);
  setText('net-badge', f.testNet ? `Test network: ${f.testNet}` : '');
  show('net-badge', Boolean(f.testNet));
  setText('net-status', 'Connected to network');
  setDot('net-dot', 'g');
}

// The sign is lit while mining runs; amber while a program waits to be started again, and
// while the autopilot pauses a miner (the user's mining is still on).
function drawMining({ rec, node }) {
  if (rec === null) return;
  const st = withPause(mineState(rec, node), autopilotState().text);
  const restarting = !st.paused && restartingState(keepRunningView()) !== null;
  show('nav-mining-live', st.on || st.paused || restarting);
  setClass('nav-mining-live', 'restarting', restarting);
  setTitle('nav-mining-live', st.paused ? st.label : restarting ? 'Restarting…' : 'Mining is running');
  setClass('nav-mining', 'mining', st.on && !st.paused);
  setClass('nav-mining', 'paused', st.paused);
}

export function wireSidebar() {
  setText('d-mode', isDesktop ? 'Desktop · full node capable' : 'Browser · wallet only');
  onNetwork(drawNetwork);
  onMiningStatus(drawMining);
  onKeepRunning(() => drawMining(miningStatus()));
  onAutopilot(() => drawMining(miningStatus()));
  onEarn(() => show('nav-earn-live', earnState().earnOn));
}
