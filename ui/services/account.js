// The open account: which wallet is unlocked, its keys, where its funds are.
// It lives in memory only; the secret at rest is the keystore's business.
//
// Screens follow it through `onAccountChange`; the model knows none of them.

import { coreNow, deriveBatch } from './wallet-client.js';
import { getBalance, getBalanceRetry } from './explorer.js';
import { sleep } from '../core/async.js';
import { latest } from '../core/latest.js';
import { notify } from './notices.js';
import { announcer } from '../core/announcer.js';
import { foldBalances } from '../core/account-fold.js';

export const SCAN_GAP = 120;
export const SCAN_MAX = 400;
export const SCAN_BATCH = 24;
export const SCAN_PAUSE_MS = 90;

// Indirection for tests: a fake ledger and a clock that does not wait. Derivation runs in the
// wallet worker; a stand-in may answer at once or with a promise.
export const scanIo = {
  deriveRange: (phrase, chain, start, count) => deriveBatch(false, phrase, chain, start, count),
  deriveRangeLegacy: (phrase, chain, start, count) => deriveBatch(true, phrase, chain, start, count),
  getBalanceRetry,
  sleep,
  now: () => Date.now(),
};

// The open account, or null while no wallet is open. Read through `currentAccount()`; a flow
// that awaited something checks `stillOpen(acct)` before it acts on what it read.
let ACCT = null;

/** The open account (ready or still in its first scan), or null while no wallet is open. */
export function currentAccount() {
  return ACCT;
}

/**
 * The one stale-answer check of every slow flow: whether `acct`, read before an await, is
 * still the open account. A wallet locked or switched meanwhile is not.
 */
export function stillOpen(acct) {
  return acct !== null && acct !== undefined && ACCT === acct;
}

// Taken whenever a wallet starts opening, dropped when the account closes. A
// flow that awaited something (a password stretch, a scan) checks its ticket
// before it touches the account, so a slow flow never overrides what the user
// did since.
const opening = latest();

/** A ticket that stays current until another wallet starts opening or the account closes. */
export function beginOpening() {
  return opening.take();
}

// ---- who follows the account ----

const accountNews = announcer();

/**
 * Calls `fn(acct, what)` whenever the account changes: "open" once an opened
 * account is ready to show, "figures" after its balance was refreshed,
 * "close" when it closed (acct is then null). Listeners only draw; they must
 * not fetch, and one that throws does not keep the others from drawing.
 */
export const onAccountChange = accountNews.follow;

export function announce(what) {
  accountNews.announce(what === 'close' ? null : ACCT, what);
}

/** Whether an account is open and has its keys, i.e. its first scan has ended. */
export function accountReady() {
  return ACCT !== null && Array.isArray(ACCT.keys);
}

/** The open account once it is ready to show, else null. */
export function readyAccount() {
  return accountReady() ? ACCT : null;
}

/** Opens a phrase wallet; its keys exist once the first scan has ended. */
export function openPhrase(mnemonic) {
  if (typeof mnemonic !== 'string' || mnemonic === '') throw new TypeError('phrase must be text');
  ACCT = { type: 'hd', mnemonic };
  return ACCT;
}

/**
 * Opens a raw-key wallet, complete at once; its balance comes from the balance refresh. The
 * wallet core must have loaded (`loadCore`): reading the key was a wallet operation already.
 */
export function setSingleKey(priv) {
  const { validPriv, addrFromPriv } = coreNow();
  if (!validPriv(priv)) throw new Error('Invalid private key.');
  const addr = addrFromPriv(priv);
  const rec = { chain: 0, index: 0, priv, addr, legacy: false, balance: 0n };
  ACCT = {
    type: 'key',
    keys: [rec],
    keyByAddr: new Map([[addr, priv]]),
    primaryAddr: addr,
    funded: [],
    total: 0n,
    missed: 0,
  };
  return ACCT;
}

// ---- scanning ----

// Derivation is deterministic and costs a seed stretch per batch, while
// every balance refresh rescans. The open account keeps what it derived;
// only the lookups are redone. Keyed by the account object, so a closed
// account's keys go with it. Batches are kept as promises, so the next one
// can be derived (in the worker) while the current one is looked up.
const derived = new WeakMap();

function derivedBatch(acct, legacy, chain, start) {
  let cache = derived.get(acct);
  if (!cache) derived.set(acct, (cache = new Map()));
  const key = `${legacy ? 'L' : 'S'}${chain}:${start}`;
  let batch = cache.get(key);
  if (!batch) {
    const derive = legacy ? scanIo.deriveRangeLegacy : scanIo.deriveRange;
    batch = Promise.resolve().then(() => derive(acct.mnemonic, chain, start, SCAN_BATCH));
    batch.catch(() => cache.delete(key)); // a failed derivation is tried again next time
    cache.set(key, batch);
  }
  return batch;
}

function statusText(legacy, chain, start) {
  return `scanning ${legacy ? 'legacy ' : ''}${chain === 0 ? 'receive' : 'change'} #${start}…`;
}

// A balance, or null when the lookup still failed after its retries: an
// address the explorer could not tell about is not known to be empty.
async function lookup(addr) {
  try {
    return await scanIo.getBalanceRetry(addr);
  } catch {
    return null;
  }
}

const CHAINS = [[false, 0], [false, 1], [true, 0], [true, 1]];
const batchesToGo = (n) => Math.ceil(n / SCAN_BATCH);

// Rounds a chain can still take from here if every address to come is empty: the estimate a
// progress bar can show. Funds found later make the scan longer, never shorter.
function roundsLeft(start, emptyRun) {
  if (emptyRun >= SCAN_GAP || start >= SCAN_MAX) return 0;
  return Math.min(batchesToGo(SCAN_GAP - emptyRun), batchesToGo(SCAN_MAX - start));
}

const progressNews = announcer();

/**
 * Calls `fn(acct, progress)` as a scan of the open account goes on: progress is
 * {done, of}, rounds done of the rounds that can still come, or null when the scan ended.
 */
export const onScanProgress = progressNews.follow;

function tellProgress(acct, progress) {
  progressNews.announce(acct, progress);
}

// A failed lookup counts as empty for the walk and makes the scan incomplete;
// `missed` counts the addresses that went unanswered (see `storeScan`).
async function runScan(acct, scan) {
  const keys = [];
  let missed = 0;
  let done = 0;
  for (let c = 0; c < CHAINS.length; c++) {
    const [legacy, chain] = CHAINS[c];
    let start = 0;
    let emptyRun = 0;
    while (emptyRun < SCAN_GAP && start < SCAN_MAX) {
      const batch = await derivedBatch(acct, legacy, chain, start);
      for (const fn of scan.listeners) fn(statusText(legacy, chain, start));
      const looked = Promise.all(batch.map((r) => lookup(r.addr)));
      // While these are looked up, derive the batch that most likely comes next: this chain's
      // next one, or the next chain's first when an empty batch would end this chain.
      if (emptyRun + SCAN_BATCH < SCAN_GAP && start + SCAN_BATCH < SCAN_MAX) {
        derivedBatch(acct, legacy, chain, start + SCAN_BATCH).catch(() => {});
      } else if (c + 1 < CHAINS.length) {
        derivedBatch(acct, ...CHAINS[c + 1], 0).catch(() => {});
      }
      const balances = await looked;
      for (let i = 0; i < batch.length; i++) {
        if (balances[i] === null) missed++;
        const balance = balances[i] ?? 0n;
        keys.push({ ...batch[i], balance });
        emptyRun = balance > 0n ? 0 : emptyRun + 1;
      }
      start += SCAN_BATCH;
      done++;
      const left = roundsLeft(start, emptyRun) + batchesToGo(SCAN_GAP) * (CHAINS.length - c - 1);
      tellProgress(acct, { done, of: done + left });
      await scanIo.sleep(SCAN_PAUSE_MS);
      if (!stillOpen(acct)) return false;
    }
  }
  storeScan(acct, keys, missed);
  scannedAt.set(acct, scanIo.now());
  return true;
}

// When each account's latest full scan ended (its clock), for the rescans that only look for
// funds nobody asked about.
const scannedAt = new WeakMap();

/** When the latest full scan of `acct` ended, or null before the first. */
export function lastScanAt(acct) {
  return scannedAt.get(acct) ?? null;
}

/**
 * Stores a scan's records in the account. A complete scan replaces whatever
 * was there. An incomplete one (`missed` above 0) never replaces a complete
 * earlier result: a total of 0 from an unreachable explorer is no news about
 * the wallet. Nor does it move an existing primary address, which is where
 * change goes: funds it failed to see on the legacy scheme would otherwise
 * send the change to the standard one. A first scan is stored even when
 * incomplete, so the wallet opens and can receive.
 */
export function storeScan(acct, keys, missed) {
  acct.missed = missed;
  // Whether a complete result is held is its own record: `missed` only says how the latest scan
  // went, so a second incomplete scan in a row would otherwise take the first one's place.
  if (missed > 0 && acct.complete) return;
  const result = summarise(keys);
  if (missed > 0 && acct.primaryAddr !== undefined) result.primaryAddr = acct.primaryAddr;
  Object.assign(acct, result);
  if (missed === 0) acct.complete = true;
}

// The scan running for an account, which a scan asked for meanwhile joins.
const running = new WeakMap();
// Accounts whose opening scan just ended: the balance refresh that shows them takes its result.
const justOpened = new WeakMap();
const OPENING_FRESH_MS = 10000;

/**
 * Scans the open phrase account: both schemes, receive then change, in
 * batches until a long run of empty addresses, and stores keys, funded
 * records, total and primary address; an incomplete scan stores less (see
 * `storeScan`). Answers false, storing nothing, when
 * the account was closed or replaced meanwhile: one wallet's keys must never
 * land in another wallet's record. A scan asked for while one of the same
 * account runs joins it: one set of lookups, one result, every caller's
 * status callback hears it.
 */
export function scanAccount(onStatus) {
  const acct = ACCT;
  if (!acct || acct.type !== 'hd') return Promise.resolve(false);
  let scan = running.get(acct);
  if (!scan) {
    const opening = !Array.isArray(acct.keys);
    scan = { listeners: new Set() };
    justOpened.delete(acct);
    scan.promise = runScan(acct, scan).then((ok) => {
      if (ok && opening) justOpened.set(acct, Date.now());
      return ok;
    }).finally(() => {
      running.delete(acct);
      tellProgress(acct, null);
    });
    running.set(acct, scan);
  }
  if (onStatus) scan.listeners.add(onStatus);
  return scan.promise;
}

// Whether the account's opening scan ended just now and no refresh has used it yet.
function takeOpeningScan(acct) {
  const at = justOpened.get(acct);
  justOpened.delete(acct);
  return at !== undefined && Date.now() - at < OPENING_FRESH_MS;
}

/** keys, keyByAddr, funded, total and primaryAddr of a scan's records. */
export function summarise(keys) {
  const keyByAddr = new Map(keys.map((r) => [r.addr, r.priv]));
  const funded = keys.filter((r) => r.balance > 0n);
  const total = keys.reduce((sum, r) => sum + r.balance, 0n);
  // Funds found by the legacy scheme mean the phrase came from an older
  // wallet; its receive address 0 is the one its owner knows.
  const legacy = funded.some((r) => r.legacy);
  const primary = keys.find((r) => r.legacy === legacy && r.chain === 0 && r.index === 0);
  return { keys, keyByAddr, funded, total, primaryAddr: primary?.addr };
}

/**
 * Refreshes the open account's figures (a rescan, or the one balance of a
 * raw-key account) and announces them. Answers false when the account closed
 * or changed meanwhile; a failed lookup of a raw-key account rejects.
 */
export async function refreshAccount(onStatus) {
  const acct = ACCT;
  if (!acct) return false;
  if (acct.type === 'hd') {
    // The refresh that shows a wallet just opened would repeat the scan that opened it.
    if (!takeOpeningScan(acct) && !(await scanAccount(onStatus))) return false;
  } else {
    let total;
    try {
      total = await getBalance(acct.primaryAddr);
    } catch (e) {
      // The one address went unanswered: its figure is no longer current, and every screen
      // that shows it must say so, not only the one that asked.
      if (stillOpen(acct)) {
        acct.missed = 1;
        announce('offline');
      }
      throw e;
    }
    if (!stillOpen(acct)) return false;
    acct.total = total;
    acct.missed = 0;
  }
  announce('figures');
  return true;
}

/**
 * Looks up the balances of the open account's addresses among `addrs`, one lookup each, and
 * folds them into the account: what a new transaction changed, without a rescan. A raw-key
 * account has one address: its refresh is that one lookup. Addresses the account does not hold
 * are passed over. Answers whether figures were announced.
 */
export async function refreshAddresses(addrs) {
  const acct = ACCT;
  if (!accountReady()) return false;
  if (acct.type !== 'hd') return refreshAccount();
  const own = [...new Set(addrs)].filter((a) => acct.keyByAddr.has(a));
  if (own.length === 0) return false;
  const looked = await Promise.all(own.map((a) => lookup(a)));
  if (ACCT !== acct) return false;
  const found = new Map();
  own.forEach((a, i) => { if (looked[i] !== null) found.set(a, looked[i]); });
  // Nothing answered: what the account shows is still its best knowledge.
  if (found.size === 0) return false;
  const result = summarise(foldBalances(acct.keys, found));
  // As with an incomplete scan: the primary address, where change goes, does not move on a
  // partial view.
  if (acct.missed > 0) result.primaryAddr = acct.primaryAddr;
  Object.assign(acct, result);
  announce('figures');
  return true;
}

// ---- closing ----

/** Closes the account; the keystore stays. */
export function closeAccount() {
  opening.drop();
  ACCT = null;
  announce('close');
}

export const lock = closeAccount;

export function requireWallet() {
  if (accountReady()) return true;
  notify({ text: 'Open your wallet first, so your rewards have a home.', ok: false, tab: 'wallet' });
  return false;
}
