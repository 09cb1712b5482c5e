// The one short message line at the bottom of the window.
import { $ } from './dom.js';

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
