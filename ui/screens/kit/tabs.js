// The tab strip: which screen shows, and what opening one starts.
import { $ } from './dom.js';
import { detach } from '../../core/async.js';

export const TABS = ['dash', 'wallet', 'mining', 'network', 'earn'];

// What opening a tab starts (dashboard drawing, polls) belongs to each
// screen; screens register it here so this module knows none of them.
const tabHooks = new Map(TABS.map((t) => [t, []]));

export function onTab(name, fn) {
  const hooks = tabHooks.get(name);
  if (!hooks) throw new Error(`unknown tab ${name}`);
  hooks.push(fn);
}

export function tab(name) {
  if (!tabHooks.has(name)) return;
  for (const t of TABS) {
    const section = $(`tab-${t}`);
    if (section) section.hidden = t !== name;
    const nav = $(`nav-${t}`);
    if (nav) {
      nav.classList.toggle('on', t === name);
      if (t === name) nav.setAttribute('aria-current', 'page');
      else nav.removeAttribute('aria-current');
    }
  }
  for (const fn of tabHooks.get(name)) {
    // One screen's failing hook must not keep the others from starting.
    try {
      detach(fn());
    } catch (e) {
      console.error(e);
    }
  }
}
