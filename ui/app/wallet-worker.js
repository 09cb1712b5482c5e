// The page's door to the wallet worker (wallet/worker.js): key derivation and payment signing off
// the page's thread. When no worker can start (an old engine, a policy that forbids it) the same
// core runs on the page: slower to the eye, but the wallet still works.

const WORKER_URL = new URL('../wallet/worker.js', import.meta.url);

let worker = null;     // the one worker, started at the first request
let broken = false;    // it could not start or died: run on the page from now on
let nextId = 1;
const pending = new Map(); // id → { message, resolve, reject, onProgress }

function onPage(message) {
  return import('../wallet.js').then((core) => {
    if (message.op === 'ping') return false;
    if (message.op === 'call') return core[message.fn](...message.args);
    if (message.op === 'derive') {
      const { legacy, phrase, chain, start, count } = message;
      return (legacy ? core.deriveRangeLegacy : core.deriveRange)(phrase, chain, start, count);
    }
    return core.buildSendTxHD(...message.args, { auxRand: message.auxRand, onSign: message.onProgress });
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
 */
export function signPayment(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore,
  { onProgress, auxRand } = {}) {
  const args = [keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore];
  return request({ op: 'sign', args, auxRand }, onProgress);
}
