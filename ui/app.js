// Start-up: wires every screen once the page has been parsed (module scripts
// run deferred), then opens the first tab.
//
// A screen joins by adding an entry to SCREENS: `wire()` binds its controls
// and registers what opening its tab starts (`onTab`); `start()` runs after
// all screens are wired, in list order (the mining mode, the wallet panel).

import { $, setText } from './screens/kit/dom.js';
import { APP_VERSION } from './core/version.js';
import { showNotices } from './screens/kit/notices.js';
import { tab, TABS } from './screens/kit/tabs.js';
import { isDesktop } from './services/bridge.js';
import { EXPLORER, WEBSITE, WEB_WALLET } from './services/settings.js';
import { NET_REFRESH_MS, refreshNetwork, wireDashboard } from './screens/dashboard/screen.js';
import { wireNodeScreen } from './screens/network/screen.js';
import { startMining, wireMining } from './screens/mining/screen.js';
import { startWallet, wireWallet } from './screens/wallet/screen.js';
import { wireEarn } from './screens/earn/screen.js';
import { wireEarnCard } from './screens/dashboard/earn-card.js';
import { wireNotificationsCard } from './screens/dashboard/notifications-card.js';

const SCREENS = [
  { wire: wireDashboard },
  { wire: wireNodeScreen },
  { wire: wireMining, start: startMining },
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
  setInterval(refreshNetwork, NET_REFRESH_MS);
}

function fragmentTab() {
  const name = location.hash.replace(/^#/, '');
  return TABS.includes(name) ? name : null;
}

wire();
for (const s of SCREENS) s.start?.();
performance.mark('app-wired');
tab(fragmentTab() ?? 'dash');
// Typing a tab's fragment into the address bar of a browser switches to it.
addEventListener('hashchange', () => {
  const name = fragmentTab();
  if (name) tab(name);
});
