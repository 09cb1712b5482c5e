// The page's one door to the wallet core. Key derivation, payment signing and the core's small
// functions run in the wallet worker (core/wallet/worker.js), off the page's thread. When no
// worker can start (an old engine, a policy that forbids it) the same core loads on the page:
// slower to the eye, but the wallet still works.
//
// The core and its cryptography (160 KB of it) load on first use: the page opens and shows the
// dashboard without them, and the first wallet operation pays for them once.

import { runOp, walletOps } from '../core/wallet/ops.js';

const WORKER_URL = new URL('../core/wallet/worker.js', import.meta.url);

let worker = null;     // the one worker, started at the first request
let broken = false;    // it could not start or died: run on the page from now on
let nextId = 1;
const pending = new Map(); // id → { message, resolve, reject, onProgress }

let loading = null;

/** The wallet core module, once it has loaded; null before. */
export let core = null;

/** Loads the wallet core (once) and answers it. */
export function loadCore() {
  loading ??= import('../core/wallet.js').then((m) => {
    core = m;
    return m;
  }, (e) => {
    loading = null; // a failed load may succeed on the next try
    throw e;
  });
  return loading;
}

/** The wallet core where a caller knows it has loaded: a wallet operation came before. */
export function coreNow() {
  if (!core) throw new Error('The wallet core has not loaded yet.');
  return core;
}

let pageOps = null;

// The page runs the same table as the worker; 'ping' answers false here, so a caller can tell
// that no worker runs.
function onPage(message) {
  return loadCore().then((m) => {
    if (message.op === 'ping') return false;
    pageOps ??= walletOps(m);
    return runOp(pageOps, message, message.onProgress);
  });
}

// A worker that fails to load its module or crashes takes its requests with it; they are
// answered on the page instead, so no caller waits forever.
function giveUp() {
  broken = true;
  worker?.terminate();
  worker = null;
  const left = [...pending.values()];
  pending.clear();
  for (const p of left) onPage({ ...p.message, onProgress: p.onProgress }).then(p.resolve, p.reject);
}

function start() {
  if (worker || broken) return worker;
  try {
    worker = new Worker(WORKER_URL, { type: 'module', name: 'wallet' });
  } catch {
    broken = true;
    return null;
  }
  worker.addEventListener('error', (e) => { e.preventDefault?.(); giveUp(); });
  worker.addEventListener('messageerror', giveUp);
  worker.addEventListener('message', ({ data }) => {
    const p = pending.get(data?.id);
    if (!p) return;
    if (data.progress) {
      p.onProgress?.(...data.progress);
      return;
    }
    pending.delete(data.id);
    if ('error' in data) p.reject(new Error(data.error));
    else p.resolve(data.value);
  });
  return worker;
}

function request(message, onProgress) {
  const w = typeof Worker === 'function' ? start() : null;
  if (!w) return onPage({ ...message, onProgress });
  return new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { message, resolve, reject, onProgress });
    w.postMessage({ ...message, id });
  });
}

/** Whether the worker runs: true once it answered, false when the page does the work instead. */
export function workerReady() {
  return request({ op: 'ping' });
}

/**
 * Starts the worker and lets it load the core and fill its tables, so a wallet about to open
 * does not wait for that after its password. Nothing happens on the page when no worker runs.
 */
export function warmWorker() {
  const w = typeof Worker === 'function' ? start() : null;
  if (!w) return;
  request({ op: 'warm' }).catch(() => {});
}

/**
 * One of the wallet core's small functions (a new phrase, a phrase check, an address, a QR
 * matrix) by its name, computed in the worker; answers its value.
 */
export function coreCall(fn, ...args) {
  return request({ op: 'call', fn, args });
}

/** `deriveRange` or `deriveRangeLegacy` of the wallet core, computed in the worker. */
export function deriveBatch(legacy, phrase, chain, start, count) {
  return request({ op: 'derive', legacy, phrase, chain, start, count });
}

/**
 * `buildSendTxHD` of the wallet core in the worker; `onProgress(done, total)` hears of every
 * signed input. `auxRand` fixes the signatures' auxiliary randomness (comparisons only).
 * `chosen` and `frozen` are the user's coin choice (coin references), as the builder takes them.
 */
export function signPayment(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore,
  { onProgress, auxRand, chosen, frozen } = {}) {
  const args = [keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore];
  return request({ op: 'sign', args, auxRand, choice: { chosen, frozen } }, onProgress);
}
