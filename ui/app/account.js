// The open account: which wallet is unlocked, its keys, where its funds are.
// It lives in memory only; the secret at rest is the keystore's business.
//
// Screens follow it through `onAccountChange`; the model knows none of them.

import { deriveRange, deriveRangeLegacy, addrFromPriv, validPriv } from '../wallet.js';
import { getBalance, getBalanceRetry } from './explorer.js';
import { sleep } from './dom.js';
import { latest } from './latest.js';
import { tab, toast } from './shell.js';

export const SCAN_GAP = 120;
export const SCAN_MAX = 400;
export const SCAN_BATCH = 24;
export const SCAN_PAUSE_MS = 90;

// Indirection for tests: a fake ledger and a clock that does not wait.
export const scanIo = {
  deriveRange,
  deriveRangeLegacy,
  getBalanceRetry,
  sleep,
};

/** The open account, or null while no wallet is open. */
export let ACCT = null;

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

const listeners = [];

/**
 * Calls `fn(acct, what)` whenever the account changes: "open" once an opened
 * account is ready to show, "figures" after its balance was refreshed,
 * "close" when it closed (acct is then null). Listeners only draw; they must
 * not fetch, and one that throws does not keep the others from drawing.
 */
export function onAccountChange(fn) {
  listeners.push(fn);
}

export function announce(what) {
  const acct = what === 'close' ? null : ACCT;
  for (const fn of listeners) {
    try {
      fn(acct, what);
    } catch (e) {
      console.error(e);
    }
  }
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

/** Opens a raw-key wallet, complete at once; its balance comes from the balance refresh. */
export function setSingleKey(priv) {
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
  };
  return ACCT;
}

// ---- scanning ----

// Derivation is deterministic and costs a seed stretch per batch, while
// every balance refresh rescans. The open account keeps what it derived;
// only the lookups are redone. Keyed by the account object, so a closed
// account's keys go with it.
const derived = new WeakMap();

function derivedBatch(acct, legacy, chain, start) {
  let cache = derived.get(acct);
  if (!cache) derived.set(acct, (cache = new Map()));
  const key = `${legacy ? 'L' : 'S'}${chain}:${start}`;
  let batch = cache.get(key);
  if (!batch) {
    const derive = legacy ? scanIo.deriveRangeLegacy : scanIo.deriveRange;
    batch = derive(acct.mnemonic, chain, start, SCAN_BATCH);
    cache.set(key, batch);
  }
  return batch;
}

function statusText(legacy, chain, start) {
  return `scanning ${legacy ? 'legacy ' : ''}${chain === 0 ? 'receive' : 'change'} #${start}…`;
}

async function lookup(addr) {
  try {
    return await scanIo.getBalanceRetry(addr);
  } catch {
    // After its retries a lookup that still fails counts as empty.
    return 0n;
  }
}

/**
 * Scans the open phrase account: both schemes, receive then change, in
 * batches until a long run of empty addresses, and stores keys, funded
 * records, total and primary address. Answers false, storing nothing, when
 * the account was closed or replaced meanwhile: one wallet's keys must never
 * land in another wallet's record.
 */
export async function scanAccount(onStatus) {
  const acct = ACCT;
  if (!acct || acct.type !== 'hd') return false;
  const keys = [];
  for (const legacy of [false, true]) {
    for (const chain of [0, 1]) {
      let start = 0;
      let emptyRun = 0;
      while (emptyRun < SCAN_GAP && start < SCAN_MAX) {
        const batch = derivedBatch(acct, legacy, chain, start);
        if (onStatus) onStatus(statusText(legacy, chain, start));
        const balances = await Promise.all(batch.map((r) => lookup(r.addr)));
        for (let i = 0; i < batch.length; i++) {
          const balance = balances[i];
          keys.push({ ...batch[i], balance });
          emptyRun = balance > 0n ? 0 : emptyRun + 1;
        }
        start += SCAN_BATCH;
        await scanIo.sleep(SCAN_PAUSE_MS);
        if (ACCT !== acct) return false;
      }
    }
  }
  Object.assign(acct, summarise(keys));
  return true;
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
    if (!(await scanAccount(onStatus))) return false;
  } else {
    const total = await getBalance(acct.primaryAddr);
    if (ACCT !== acct) return false;
    acct.total = total;
  }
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
  toast('Open your wallet first, so your rewards have a home.', false);
  tab('wallet');
  return false;
}
