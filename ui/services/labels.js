// The open wallet's labels (transactions, addresses, coins) and its frozen coins, kept in local
// storage as label-file text per wallet, keyed by the wallet's stored address, so that two
// wallets used on this device never see each other's labels, and a wallet removed takes its
// labels with it. Screens follow changes through `onLabelsChange`.
import { formatLabels, labelBook, parseLabels } from '../core/labels.js';
import { LABELS_KEY } from './storage-keys.js';
import { keystoreAddr } from './keystore.js';

/** The wallet whose labels apply to the account `acct`: its stored address. */
export function walletId(acct) {
  return keystoreAddr() ?? acct?.primaryAddr ?? '';
}

/** The labels of the account `acct`'s wallet. */
export function accountLabels(acct) {
  return labelsOf(walletId(acct));
}

const listeners = [];
let cache = { wallet: null, book: labelBook() };

function readAll() {
  try {
    const all = JSON.parse(globalThis.localStorage?.getItem(LABELS_KEY) ?? 'null');
    return all !== null && typeof all === 'object' && !Array.isArray(all) ? all : {};
  } catch {
    return {};
  }
}

function writeAll(all) {
  globalThis.localStorage?.setItem(LABELS_KEY, JSON.stringify(all));
}

/** Calls `fn(wallet, book)` whenever a wallet's labels change. */
export function onLabelsChange(fn) {
  listeners.push(fn);
}

/** The labels of the wallet whose stored address is `wallet` (a book, see core/labels.js). */
export function labelsOf(wallet) {
  if (typeof wallet !== 'string' || wallet === '') return labelBook();
  if (cache.wallet === wallet) return cache.book;
  const text = readAll()[wallet];
  // What this page stored itself; a line it cannot read again is dropped, not the whole book.
  const book = labelBook(typeof text === 'string' ? parseLabels(text).records : []);
  cache = { wallet, book };
  return book;
}

/**
 * Stores a wallet's labels and tells who follows them. Throws when storage refuses (full):
 * the user must hear that a label was not kept.
 */
export function storeLabels(wallet, book) {
  if (typeof wallet !== 'string' || wallet === '') throw new Error('No wallet is open.');
  const all = readAll();
  if (book.size === 0) delete all[wallet];
  else all[wallet] = formatLabels([...book.values()]);
  try {
    writeAll(all);
  } catch {
    throw new Error('The labels could not be saved: this device\'s storage for the app is full.');
  }
  cache = { wallet, book };
  for (const fn of listeners) {
    try {
      fn(wallet, book);
    } catch (e) {
      console.error(e);
    }
  }
}

/** Removes a wallet's labels, as the wallet itself is removed from this device. */
export function forgetLabels(wallet) {
  const all = readAll();
  if (!(wallet in all)) return;
  delete all[wallet];
  try {
    writeAll(all);
  } catch {
    // Removing never fills the storage; a refusal here leaves nothing worse than before.
  }
  if (cache.wallet === wallet) cache = { wallet: null, book: labelBook() };
}
