// Writes to the page's local storage that tell the truth. A full disk or a storage that refuses
// writes may throw, or may take the write and keep nothing; either way a setting the user made
// would be gone at the next start while the window showed it as saved. Every write here is read
// back, and a write that did not stick is reported, never passed over.
import { notify } from './notices.js';

/** Writes `text` under `key` and reads it back: true only when the storage now holds exactly it. */
export function storeItem(key, text, storage = globalThis.localStorage) {
  if (!storage) return false;
  try {
    storage.setItem(key, text);
    return storage.getItem(key) === text;
  } catch {
    return false;
  }
}

/** Removes `key` and reads it back: true only when nothing is stored under it any more. */
export function dropItem(key, storage = globalThis.localStorage) {
  if (!storage) return false;
  try {
    storage.removeItem(key);
    return storage.getItem(key) === null;
  } catch {
    return false;
  }
}

/** What the user is told when `what` ("The pool settings") could not be kept. */
export function notSavedText(what) {
  return `${what} could not be saved on this device (the disk may be full); what you set holds only until the app closes.`;
}

/** `storeItem`, and a notice naming `what` when the write did not stick. Answers whether it stuck. */
export function storeSetting(key, text, what) {
  const ok = storeItem(key, text);
  if (!ok) notify({ text: notSavedText(what), ok: false });
  return ok;
}
