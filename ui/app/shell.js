// Helpers every screen shares, and the one place that decides whether the
// page runs inside the desktop application or in an ordinary browser.

import { $, detach } from './dom.js';
import { VELK_PER_OVL } from './amount.js';
import { exactInt } from '../wallet/exact.js';

export { APP_VERSION } from './version.js';
export { $ };

// The flat network fee of a send, in velk.
export const FEE_VELK = 20000n;

// The desktop shell injects a frozen `ovrel` object before any script runs;
// an ordinary browser has none, and then no native command may ever be sent.
const bridge = globalThis.ovrel;
export const invoke = typeof bridge?.invoke === 'function'
  ? (name, args = {}) => bridge.invoke(name, args)
  : null;
export const isDesktop = invoke !== null;

export const TABS = ['dash', 'wallet', 'mining', 'network', 'earn'];

// Velk as OVL in the user's locale, up to 8 fraction digits. Integers are
// divided exactly and handed to Intl as decimal text, so amounts above 2^53
// velk keep every digit where the engine formats decimal strings.
export function velkToOvl(velk, locale) {
  const fmt = new Intl.NumberFormat(locale, { maximumFractionDigits: 8 });
  const exact = exactInt(typeof velk === 'string' ? velk.trim() : velk);
  if (exact === null) return fmt.format(Number(velk) / Number(VELK_PER_OVL));
  const neg = exact < 0n;
  const abs = neg ? -exact : exact;
  const frac = (abs % VELK_PER_OVL).toString().padStart(8, '0');
  return fmt.format(`${neg ? '-' : ''}${abs / VELK_PER_OVL}.${frac}`);
}

export function short(text, n = 14) {
  const s = text == null ? '' : String(text);
  if (s === '') return '';
  return `${s.slice(0, n)}…${s.slice(-6)}`;
}

export const TOAST_MS = 3600;
let toastTimer = null;

export function toast(message, ok = true) {
  const el = $('toast');
  if (!el) return;
  el.textContent = String(message);
  el.className = `toast show ${ok ? 'ok' : 'err'}`;
  // Each message owns the full showing time: an older timer must not cut a
  // newer message short.
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => {
    toastTimer = null;
    el.className = 'toast';
  }, TOAST_MS);
}

const HASH_UNITS = ['H/s', 'KH/s', 'MH/s', 'GH/s', 'TH/s', 'PH/s'];

export function fmtHash(rate) {
  let v = Number(rate);
  if (Number.isNaN(v)) v = 0;
  let u = 0;
  // The unit is settled before rounding, so 999.6 H/s reads "1000 H/s".
  while (v >= 1000 && u < HASH_UNITS.length - 1) {
    v /= 1000;
    u++;
  }
  const digits = v < 10 ? 2 : v < 100 ? 1 : 0;
  return `${v.toFixed(digits)} ${HASH_UNITS[u]}`;
}

export function setDot(id, letter) {
  const el = $(id);
  if (el) el.className = `dot ${letter}`;
}

export function pwStrength(pw) {
  const s = String(pw ?? '');
  if (s.length < 8) return { label: 'Too short (min 8 characters)', color: 'var(--red)' };
  let score = 1;
  if (s.length >= 12) score++;
  if (/[a-z]/.test(s) && /[A-Z]/.test(s)) score++;
  if (/[0-9]/.test(s)) score++;
  if (/[^A-Za-z0-9]/.test(s)) score++;
  if (score <= 2) return { label: 'Weak password', color: 'var(--gold)' };
  if (score === 3) return { label: 'OK password', color: 'var(--gold)' };
  return { label: 'Strong password', color: 'var(--teal)' };
}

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
