// Writes to the page's local storage that tell the truth. A full disk or a storage that refuses
// writes may throw, or may take the write and keep nothing: the webview answers a write from its
// own copy at once and stores it a moment later, and when storing fails it forgets the value
// (on a full disk, within some milliseconds). Either way a setting the user made would be gone
// while the window showed it as saved. So every write here is read back, once at once and again
// while the webview settles it, and a write that did not stick is reported, never passed over.
import { notify } from './notices.js';

/**
 * How long a write is watched after the storage took it, in ms, and how often it is read back.
 * On a full disk the webview forgets a value some 10 ms after taking it; this leaves a wide
 * margin while keeping a new wallet's phrase on screen within a moment.
 */
export const SETTLE_MS = 300;
export const SETTLE_STEP_MS = 25;

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function read(storage, key) {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes `text` under `key` and reads it back at once: true only when the storage holds exactly it. */
export function storeItem(key, text, storage = globalThis.localStorage) {
  if (!storage) return false;
  try {
    storage.setItem(key, text);
    return storage.getItem(key) === text;
  } catch {
    return false;
  }
}

// The latest write per key: an older write's watch ends once a newer one replaced its value.
const latest = new Map();

/**
 * `storeItem`, then the value watched for SETTLE_MS: answers true only when it was still there at
 * the end, or was replaced by a newer write through here.
 */
export async function storeItemSettled(key, text, storage = globalThis.localStorage, pause = wait) {
  const mine = {};
  latest.set(key, mine);
  if (!storeItem(key, text, storage)) return false;
  for (let waited = 0; waited < SETTLE_MS; waited += SETTLE_STEP_MS) {
    await pause(SETTLE_STEP_MS);
    if (latest.get(key) !== mine) return true;
    if (read(storage, key) !== text) return false;
  }
  return true;
}

/** Removes `key` and reads it back: true only when nothing is stored under it any more. */
export function dropItem(key, storage = globalThis.localStorage) {
  if (!storage) return false;
  latest.delete(key);
  try {
    storage.removeItem(key);
    return storage.getItem(key) === null;
  } catch {
    return false;
  }
}

/** `dropItem`, then watched for SETTLE_MS as a write is: true only when the key stayed away. */
export async function dropItemSettled(key, storage = globalThis.localStorage, pause = wait) {
  if (!dropItem(key, storage)) return false;
  const mine = {};
  latest.set(key, mine);
  for (let waited = 0; waited < SETTLE_MS; waited += SETTLE_STEP_MS) {
    await pause(SETTLE_STEP_MS);
    if (latest.get(key) !== mine) return true;
    if (read(storage, key) !== null) return false;
  }
  return true;
}

/** What the user is told when `what` ("The pool settings") could not be kept. */
export function notSavedText(what) {
  return `${what} could not be saved on this device (the disk may be full); what you set holds only until the app closes.`;
}

/**
 * Stores a setting and, should it not stick (at once or while it settles), hands a notice that
 * names `what`. Answers whether it stuck.
 */
export async function storeSetting(key, text, what) {
  const ok = await storeItemSettled(key, text);
  if (!ok) notify({ text: notSavedText(what), ok: false });
  return ok;
}
