// Steps the browser tests share, in the page's own terms: the toast, the balance, dialogs,
// focus and the text of an element. Each wait goes through the harness's `waitFor`, so a step
// that times out says what it waited for and what the page showed last.
//
//   await toastSays(p, 'Unlocked.');              // → the toast's class ('toast show ok')
//   await balanceShown(p);                        // the end of a balance refresh
//   await textIs(p.page, 'd-sync', 'Synced');
//   await noDialogOpen(p.page);
import { waitFor } from './harness.js';

const textOf = (id) => document.getElementById(id)?.textContent ?? null;

/** Waits until the toast says exactly `text`; returns its class (its kind: ok or err). */
export async function toastSays(p, text, { timeout = 90000 } = {}) {
  await waitFor(p.page, `the toast to say "${text}"`,
    (t) => document.getElementById('toast').textContent === t, text,
    { timeout, seen: () => document.getElementById('toast').textContent });
  return p.page.evaluate(() => document.getElementById('toast').className);
}

/** Waits until the toast says anything, and returns what it says. */
export async function toastShown(p) {
  await waitFor(p.page, 'the toast to say something', () => document.getElementById('toast').textContent !== '',
    null, { seen: () => document.getElementById('toast').textContent });
  return p.text('toast');
}

/** Waits until the toast's text starts with `start`. */
export function toastStarts(p, start) {
  return waitFor(p.page, `the toast to start with "${start}"`,
    (s) => document.getElementById('toast').textContent.startsWith(s), start,
    { seen: () => document.getElementById('toast').textContent });
}

/** Waits for a balance figure on the Wallet tab: the end of a balance refresh. */
export function balanceShown(p, { timeout = 60000 } = {}) {
  return waitFor(p.page, 'a balance figure on the open wallet', () => {
    const t = document.getElementById('w-bal').textContent;
    return !document.getElementById('w-view').hidden && t !== '…';
  }, null, {
    timeout,
    seen: () => ({ viewHidden: document.getElementById('w-view').hidden, balance: document.getElementById('w-bal').textContent }),
  });
}

/** Waits until element `id` says exactly `want`. */
export function textIs(page, id, want, { timeout } = {}) {
  return waitFor(page, `#${id} to say "${want}"`,
    ([i, w]) => document.getElementById(i).textContent === w, [id, want], { timeout, seen: ([i]) => textOf(i) });
}

/** Waits until element `id` no longer says `old` (its first figure has come). */
export function textIsNot(page, id, old, { timeout } = {}) {
  return waitFor(page, `#${id} to change from "${old}"`,
    ([i, o]) => document.getElementById(i).textContent !== o, [id, old], { timeout, seen: ([i]) => textOf(i) });
}

/** Waits until `selector` matches exactly `n` elements. */
export function countIs(page, selector, n) {
  return waitFor(page, `${n} element(s) matching ${selector}`,
    ([s, k]) => document.querySelectorAll(s).length === k, [selector, n],
    { seen: ([s]) => document.querySelectorAll(s).length });
}

/** Waits until the element with `id` has the keyboard focus. */
export function focusIs(page, id) {
  return waitFor(page, `the focus on #${id}`, (i) => document.activeElement?.id === i, id,
    { seen: () => document.activeElement?.id || document.activeElement?.tagName || null });
}

/** Waits until no kit dialog (dialog.dlg) is open. */
export function noDialogOpen(page) {
  return waitFor(page, 'no dialog open', () => document.querySelector('dialog.dlg[open]') === null, null,
    { seen: () => document.querySelector('dialog.dlg[open]')?.id || 'an open dialog without an id' });
}

/** Waits until the element `id` is gone from the page (a dialog the kit removes on closing). */
export function gone(page, id) {
  return waitFor(page, `#${id} to be removed`, (i) => document.getElementById(i) === null, id,
    { seen: (i) => document.getElementById(i)?.outerHTML.slice(0, 120) ?? null });
}

/** Waits until the dialog `selector` is closed or gone. */
export function closed(page, selector) {
  return waitFor(page, `${selector} to close`,
    (s) => { const d = document.querySelector(s); return d === null || !d.open; }, selector,
    { seen: (s) => ({ present: document.querySelector(s) !== null, open: document.querySelector(s)?.open ?? null }) });
}

/**
 * The browser's own confirm/alert/prompt fail loudly: each call is listed as a page problem
 * and answers nothing. For `open({ beforeLoad })`.
 */
export async function noNativeDialogs(page) {
  await page.addInitScript(() => {
    for (const name of ['confirm', 'alert', 'prompt']) {
      window[name] = (...args) => {
        window.__problems.push(`window.${name} called: ${args[0]}`);
        throw new Error(`window.${name} must not be used`);
      };
    }
  });
}
