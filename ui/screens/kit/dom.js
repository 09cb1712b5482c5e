// The few things every screen does to the page, each under one name. All of
// them tolerate a missing element or document: a screen whose markup is not
// there (a test's small fake document) simply writes nothing.
import { detach } from '../../core/async.js';

/** The element with this id, or null. */
export function $(id) {
  return globalThis.document?.getElementById(id) ?? null;
}

// The polls write the same figures again and again: a write of what is already there would
// still replace the text node and make the engine style, lay out and repaint the window. Each
// helper below writes only what changed.

/**
 * Sets an element's text; outside text never goes through markup. A new text node each time, not
 * new characters in the one shown: with the window shown and everything mining, rewriting the
 * shown node's characters made the engine repaint more (side by side, the program woke some 3,300
 * times a minute against 1,900, for 0.05 s more CPU a minute), and keeping the node saved nothing
 * measurable in memory.
 */
export function setText(id, text) {
  const el = $(id);
  if (el && el.textContent !== text) el.textContent = text;
}

/** Writes a text that shows only when there is one: an empty text hides the element. */
export function showText(id, text) {
  setText(id, text);
  show(id, text !== '');
}

/** Shows or hides an element. */
export function show(id, on) {
  const el = $(id);
  if (el && el.hidden !== !on) el.hidden = !on;
}

/** Wires a handler; a handler's rejected promise is logged, not lost. */
export function on(id, event, fn) {
  $(id)?.addEventListener(event, (e) => detach(fn(e)));
}

/** Enables or disables a control. */
export function setDisabled(id, off) {
  const el = $(id);
  if (el && el.disabled !== off) el.disabled = off;
}

/** Adds or removes one class. */
export function setClass(id, name, on) {
  const el = $(id);
  if (el && el.classList.contains(name) !== on) el.classList.toggle(name, on);
}

/** Sets an element's tooltip. */
export function setTitle(id, text) {
  const el = $(id);
  if (el && el.title !== text) el.title = text;
}

/** Sets a status dot's colour by its letter (g, r, ...). */
export function setDot(id, letter) {
  const el = $(id);
  if (el && el.className !== `dot ${letter}`) el.className = `dot ${letter}`;
}

// A node that can take another's place by being rewritten: the same kind and the same tag.
function sameKind(cur, next) {
  return cur.nodeType === next.nodeType && cur.nodeName === next.nodeName;
}

// Rewrites `cur` to read as `next`, of the same kind: its attributes and characters where they
// differ, and its children in the same way.
function morph(cur, next) {
  if (cur.nodeType !== 1) {
    if (cur.data !== next.data) cur.data = next.data;
    return;
  }
  for (const { name } of [...cur.attributes]) if (!next.hasAttribute(name)) cur.removeAttribute(name);
  for (const { name, value } of next.attributes) if (cur.getAttribute(name) !== value) cur.setAttribute(name, value);
  patchChildren(cur, [...next.childNodes]);
}

function patchNode(parent, cur, next) {
  if (sameKind(cur, next)) morph(cur, next);
  else parent.replaceChild(next, cur);
}

/**
 * Makes `box`'s children read as `fresh`, nodes built for it and not yet in the page. Cards
 * rebuilt whole at every poll make the engine create, style and lay out every element anew for
 * a figure that changed: here every node whose tag stays keeps its place, and only changed
 * attributes and texts are written. A node of another tag is swapped whole, and so is a list of
 * another length. For nodes without handlers or state of their own (a field's value, a canvas).
 */
export function patchChildren(box, fresh) {
  const old = [...box.childNodes];
  if (old.length !== fresh.length) {
    box.replaceChildren(...fresh);
    return;
  }
  fresh.forEach((next, i) => patchNode(box, old[i], next));
}

/**
 * Makes `box`'s children read as `fresh` where each row has a key (`keyOf`, null for none): a row
 * whose key was drawn before keeps its element and moves to its new place, and a row drawn for a
 * key no longer listed is rewritten into a new one. A list that gains a row at its top moves the
 * rest down, and a page of nothing but new rows makes no element. Rows without a key are the
 * fresh ones. Kept rows keep their handlers, so rows must have none: handle their events on
 * `box`.
 */
export function patchKeyed(box, fresh, keyOf) {
  const drawn = new Map();
  for (const n of box.childNodes) {
    const k = keyOf(n);
    if (k != null) drawn.set(k, n);
  }
  const keys = fresh.map(keyOf);
  const kept = fresh.map((next, i) => {
    const cur = keys[i] == null ? undefined : drawn.get(keys[i]);
    if (cur === undefined || !sameKind(cur, next)) return null;
    drawn.delete(keys[i]);
    return cur;
  });
  const spare = [...drawn.values()];
  const rows = fresh.map((next, i) => {
    let cur = kept[i];
    if (cur === null && keys[i] != null && spare.length > 0 && sameKind(spare[0], next)) cur = spare.shift();
    if (cur === null) return next;
    morph(cur, next);
    return cur;
  });
  rows.forEach((row, i) => {
    const at = box.childNodes[i] ?? null;
    if (at !== row) box.insertBefore(row, at);
  });
  while (box.childNodes.length > rows.length) box.lastChild.remove();
}
