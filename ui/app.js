// Start-up: wires every screen once the page has been parsed, starts the services whose live
// state outlives a tab (their first notices find every screen listening), then opens the first
// tab.
//
// A screen joins by adding an entry to SCREENS: `wire()` binds its controls
// and follows the services' notices (and registers what opening its tab starts, `onTab`);
// `start()` runs after all screens are wired, in list order (the mining mode, the wallet panel).

import { $, setText } from './screens/kit/dom.js';
import { APP_VERSION } from './core/version.js';
import { showNotices } from './screens/kit/notices.js';
import { tab, TABS } from './screens/kit/tabs.js';
import { isDesktop } from './services/bridge.js';
import { EXPLORER, WEBSITE, WEB_WALLET } from './services/settings.js';
import { wireDashboard } from './screens/dashboard/screen.js';
import { wireSidebar } from './screens/sidebar/screen.js';
import { startMiningPoll } from './services/mining.js';
import { startAutopilot } from './services/autopilot.js';
import { startNetworkPoll } from './services/network.js';
import { startSyncPoll } from './services/node.js';
import { followPayments } from './services/incoming.js';
import { setPageShown } from './services/page-shown.js';
import { detach } from './core/async.js';
import { wireNodeScreen } from './screens/network/screen.js';
import { startMining, wireMining } from './screens/mining/screen.js';
import { wireAutopilot } from './screens/mining/autopilot.js';
import { startProgramWatch } from './services/program-watch.js';
import { startWallet, wireWallet } from './screens/wallet/screen.js';
import { wireEarn } from './screens/earn/screen.js';
import { wireEarnCard } from './screens/dashboard/earn-card.js';
import { wireNotificationsCard } from './screens/dashboard/notifications-card.js';

const SCREENS = [
  { wire: wireSidebar },
  { wire: wireDashboard },
  { wire: wireNodeScreen },
  { wire: wireMining, start: startMining },
  { wire: wireAutopilot },
  { wire: wireWallet, start: startWallet },
  { wire: wireEarn },
  { wire: wireEarnCard },
  { wire: wireNotificationsCard },
];

function wire() {
  for (const t of TABS) $(`nav-${t}`)?.addEventListener('click', () => tab(t));
  for (const [id, href] of [['f-site', WEBSITE], ['f-explorer', EXPLORER], ['f-webwallet', WEB_WALLET]]) {
    const a = $(id);
    if (a) a.href = href;
  }
  showNotices();
  for (const s of SCREENS) s.wire?.();
  if (!isDesktop) {
    for (const el of document.querySelectorAll('.desktop-only')) el.classList.add('dimmed');
  }
  setText('app-ver', APP_VERSION);
}

// The services' polls: the network figures everywhere; the node's sync and the mining programs
// in the desktop app (in a browser the sync poll only says that no node runs); and the Autopilot
// that follows them.
function startServices() {
  // Before the first readings, so that restarts and the resume see them all.
  startProgramWatch();
  startNetworkPoll();
  detach(startSyncPoll());
  detach(startMiningPoll());
  detach(startAutopilot());
  followPayments();
}

function fragmentTab() {
  const name = location.hash.replace(/^#/, '');
  return TABS.includes(name) ? name : null;
}

// Whether anyone can see the window: draw-only polls rest while it is hidden (minimised, or
// unmapped), and catch up when it shows.
const visibility = () => setPageShown(document.visibilityState !== 'hidden');
document.addEventListener('visibilitychange', visibility);
visibility();

wire();
startServices();
for (const s of SCREENS) s.start?.();
performance.mark('app-wired');
tab(fragmentTab() ?? 'dash');
// Typing a tab's fragment into the address bar of a browser switches to it.
addEventListener('hashchange', () => {
  const name = fragmentTab();
  if (name) tab(name);
});
