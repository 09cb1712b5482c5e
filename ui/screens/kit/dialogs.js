// In-app dialogs: modal (the page behind cannot be reached), above every
// toast, focus kept inside, Escape cancels, and focus starts on the safe
// button. The browser's own confirm/alert/prompt name the page's address in
// their title and make OK the default, so the page never uses them.

import { oneLine } from '../../core/outside-text.js';

/** A note longer than this many characters shows cut on one line, the whole of it on demand. */
export const NOTE_LINE_CHARS = 100;

const FOCUSABLE = 'button, input, textarea, select, a[href], [tabindex]:not([tabindex="-1"])';

function focusables(dlg) {
  return [...dlg.querySelectorAll(FOCUSABLE)].filter((e) => !e.disabled && e.getClientRects().length > 0);
}

// Escape cancels (handled here too: engines differ in when their own Escape
// closes a dialog), and Tab and Shift+Tab go round inside the dialog instead
// of leaving it.
function onKey(e) {
  if (e.key === 'Escape') {
    e.preventDefault();
    e.currentTarget.close('');
    return;
  }
  if (e.key !== 'Tab') return;
  const items = focusables(e.currentTarget);
  if (items.length === 0) return;
  const first = items[0];
  const last = items[items.length - 1];
  const at = globalThis.document.activeElement;
  if (e.shiftKey && (at === first || !e.currentTarget.contains(at))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (at === last || !e.currentTarget.contains(at))) {
    e.preventDefault();
    first.focus();
  }
}

// The control that last had focus outside any dialog. A flow often disables
// its button before it asks, which takes focus off it, so the focused element
// at the moment a dialog opens is not always the one that opened it.
let lastOutside = null;
globalThis.document?.addEventListener('focusin', (e) => {
  if (e.target instanceof globalThis.Element && !e.target.closest('dialog')) lastOutside = e.target;
});

function openerOf() {
  const doc = globalThis.document;
  const at = doc.activeElement;
  if (at && at !== doc.body && !at.closest('dialog')) return at;
  return lastOutside;
}

// Focus goes back to the control that opened the dialog, so a keyboard user
// carries on where they were. It waits one turn: the flow that asked usually
// re-enables its button only once the answer has come, and a disabled button
// cannot take focus. Whatever took focus in the meantime keeps it.
function giveFocusBack(opener) {
  const doc = globalThis.document;
  if (!opener || opener === doc.body || typeof opener.focus !== 'function') return;
  setTimeout(() => {
    const at = doc.activeElement;
    if (at && at !== doc.body && at.isConnected) return;
    if (opener.isConnected) opener.focus();
  }, 0);
}

/**
 * Shows a <dialog> element modally and answers, once it closes, the value it
 * was closed with ('' after Escape). `focus` is the element focused first.
 */
export function openModal(dlg, focus = null) {
  dlg.setAttribute('role', 'dialog');
  dlg.setAttribute('aria-modal', 'true');
  dlg.hidden = false;
  if (!dlg.dataset.trapped) {
    dlg.addEventListener('keydown', onKey);
    dlg.dataset.trapped = '1';
  }
  const opener = openerOf();
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => {
      resolve(dlg.returnValue);
      giveFocusBack(opener);
    }, { once: true });
    dlg.returnValue = '';
    if (!dlg.open) dlg.showModal();
    // The first control may stand at the bottom: focusing it must not scroll the top of the
    // dialog (what the user is asked about) out of view.
    (focus ?? focusables(dlg)[0])?.focus({ preventScroll: true });
    dlg.scrollTop = 0;
  });
}

/** Closes a dialog opened by `openModal` with this value; nothing happens when it is closed. */
export function closeModal(dlg, value = '') {
  if (dlg?.open) dlg.close(value);
}

function el(tag, props = {}, ...children) {
  const e = globalThis.document.createElement(tag);
  Object.assign(e, props);
  for (const c of children) e.append(c);
  return e;
}

// A note (text that may come from outside, already cleaned) after the figures: one line of at
// most NOTE_LINE_CHARS characters in an isolated element, so however long it is or whichever way
// it runs it can neither push the figures out of view nor reorder them; a toggle shows the whole.
function noteLine(r) {
  const short = oneLine(r.value, NOTE_LINE_CHARS);
  const text = el('bdi', { className: 'dlg-note-text', textContent: short });
  if (r.id) text.id = r.id;
  const box = el('div', { className: 'dlg-note' }, el('span', { className: 'dlg-note-label', textContent: `${r.label}: ` }),
    text);
  if (short === r.value) return box;
  text.title = r.value;
  const toggle = el('button', { type: 'button', className: 'btn ghost sm dlg-note-toggle', textContent: 'Show whole note' });
  toggle.setAttribute('aria-expanded', 'false');
  toggle.addEventListener('click', () => {
    const whole = !box.classList.contains('whole');
    box.classList.toggle('whole', whole);
    text.textContent = whole ? r.value : short;
    // The whole note scrolls within its box: a keyboard user must be able to reach and scroll it.
    if (whole) text.tabIndex = 0;
    else text.removeAttribute('tabindex');
    toggle.textContent = whole ? 'Show less' : 'Show whole note';
    toggle.setAttribute('aria-expanded', String(whole));
  });
  box.append(toggle);
  return box;
}

/**
 * Builds, shows and afterwards removes a dialog: a title, lines of text, an
 * optional list of figures `rows` ([{id, label, value}], each value under its
 * own id; a row with `note` set is shown after all figures as one cut line,
 * its whole text on demand), and two buttons. Answers true for `ok`, false
 * for `cancel` and Escape. Cancel is focused first; a `danger` dialog shows
 * `ok` in red. The dialog opens at its top.
 */
export function showDialog({ id = '', kind = '', title, lines = [], rows = [], ok = 'OK', cancel = 'Cancel',
  danger = false, okId = '', cancelId = '' }) {
  const titleId = `${id || 'dlg'}-title-${Math.random().toString(36).slice(2, 8)}`;
  const dlg = el('dialog', { className: ['dlg', kind, danger ? 'danger' : ''].filter(Boolean).join(' ') });
  if (id) dlg.id = id;
  dlg.setAttribute('aria-labelledby', titleId);
  dlg.append(el('h2', { id: titleId, textContent: title }));
  for (const line of lines) dlg.append(el('p', { textContent: line }));
  const figures = rows.filter((r) => !r.note);
  if (figures.length > 0) {
    const list = el('dl', { className: 'dlg-figures' });
    for (const r of figures) {
      const value = el('dd', { textContent: r.value });
      if (r.id) value.id = r.id;
      list.append(el('dt', { textContent: r.label }), value);
    }
    dlg.append(list);
  }
  for (const r of rows) if (r.note) dlg.append(noteLine(r));
  const okBtn = el('button', { type: 'button', className: `btn${danger ? ' danger' : ''}`, textContent: ok });
  const cancelBtn = el('button', { type: 'button', className: 'btn ghost', textContent: cancel });
  if (okId) okBtn.id = okId;
  if (cancelId) cancelBtn.id = cancelId;
  okBtn.addEventListener('click', () => dlg.close('ok'));
  cancelBtn.addEventListener('click', () => dlg.close(''));
  dlg.append(el('div', { className: 'row dlg-buttons' }, cancelBtn, okBtn));
  globalThis.document.body.append(dlg);
  return openModal(dlg, cancelBtn).then((value) => {
    dlg.remove();
    return value === 'ok';
  });
}

/** A yes/no question in an in-app dialog; answers true only for `ok`. */
export function askDialog({ title, lines = [], ok = 'OK', cancel = 'Cancel', danger = false }) {
  return showDialog({ kind: 'ask', title, lines, ok, cancel, danger, okId: 'ask-ok', cancelId: 'ask-cancel' });
}

/**
 * Asks for one line of text in an in-app dialog: answers the text typed, or null when
 * cancelled. `max` bounds its length.
 */
export function askText({ id = 'ask-text', title, lines = [], label, value = '', ok = 'Save', cancel = 'Cancel', max = 255 }) {
  const doc = globalThis.document;
  const titleId = `${id}-title`;
  const dlg = el('dialog', { className: 'dlg ask', id });
  dlg.setAttribute('aria-labelledby', titleId);
  dlg.append(el('h2', { id: titleId, textContent: title }));
  for (const line of lines) dlg.append(el('p', { textContent: line }));
  const input = el('input', { id: `${id}-input`, value, maxLength: max, autocomplete: 'off', spellcheck: false });
  dlg.append(el('label', { className: 'lbl', htmlFor: input.id, textContent: label }), input);
  const okBtn = el('button', { type: 'button', className: 'btn', id: `${id}-ok`, textContent: ok });
  const cancelBtn = el('button', { type: 'button', className: 'btn ghost', id: `${id}-cancel`, textContent: cancel });
  okBtn.addEventListener('click', () => dlg.close('ok'));
  cancelBtn.addEventListener('click', () => dlg.close(''));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) {
      e.preventDefault();
      dlg.close('ok');
    }
  });
  dlg.append(el('div', { className: 'row dlg-buttons' }, cancelBtn, okBtn));
  doc.body.append(dlg);
  return openModal(dlg, input).then((v) => {
    const text = input.value;
    dlg.remove();
    return v === 'ok' ? text : null;
  });
}
