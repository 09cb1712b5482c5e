// Which wallets' recovery phrases have not been checked yet, by address, so
// the reminder follows the wallet, not the device. Screens hear of a change
// through `onPhraseCheck`.
import { announcer } from '../core/announcer.js';
import { UNCHECKED_KEY } from './storage-keys.js';

const news = announcer();

function read() {
  try {
    const list = JSON.parse(globalThis.localStorage?.getItem(UNCHECKED_KEY) ?? '[]');
    return Array.isArray(list) ? list.filter((a) => typeof a === 'string') : [];
  } catch {
    return [];
  }
}

function write(list) {
  try {
    if (list.length === 0) globalThis.localStorage?.removeItem(UNCHECKED_KEY);
    else globalThis.localStorage?.setItem(UNCHECKED_KEY, JSON.stringify(list));
  } catch {
    // Storage refused: the reminder lasts for this session only.
  }
  news.announce();
}

/** Whether this wallet's phrase still waits for its check. */
export function phraseUnchecked(addr) {
  return typeof addr === 'string' && read().includes(addr);
}

/** Marks a wallet's phrase as not checked (skipped) or as checked. */
export function setPhraseChecked(addr, checked) {
  if (typeof addr !== 'string' || addr === '') return;
  const list = read().filter((a) => a !== addr);
  write(checked ? list : [...list, addr]);
}

/** Calls `fn()` whenever a wallet's phrase check changes. */
export const onPhraseCheck = news.follow;
