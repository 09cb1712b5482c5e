// Outside addresses the page talks to or links to. The desktop shell passes
// the user's overrides (environment variables) in `ovrel.settings`; every
// other value is a compiled-in default.
//
// In an ordinary browser there is no shell. The browser test harness then
// injects `ovrel_test_settings` before the page's scripts run, to point the
// page at local fakes. Nothing else sets that global, and it is ignored
// inside the desktop application.

import { isDesktop, shellSettings } from './bridge.js';

const DEFAULTS = Object.freeze({
  API: 'https://api.ovrel.org',
  EXPLORER: 'https://explorer.ovrel.org',
  COORD: 'https://coordinator.trevanth.ai',
  WEBSITE: 'https://ovrel.org',
  WEB_WALLET: 'https://wallet.ovrel.org',
});

function pick(name) {
  const source = isDesktop ? shellSettings : globalThis.ovrel_test_settings;
  const v = source?.[name];
  // Trailing slashes would double up when paths are appended.
  return typeof v === 'string' && v.trim() !== '' ? v.trim().replace(/\/+$/, '') : DEFAULTS[name];
}

export const API = pick('API');
export const EXPLORER = pick('EXPLORER');
export const COORD = pick('COORD');
export const WEBSITE = pick('WEBSITE');
export const WEB_WALLET = pick('WEB_WALLET');
