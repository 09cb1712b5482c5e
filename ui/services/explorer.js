// Client of the explorer REST service. Every answer is read with the exact
// JSON reader, and the amounts the wallet relies on come back as BigInt.

import { API } from './settings.js';
import { parseJSON, toBigInt } from '../core/json.js';
import { fetchWithin } from './http.js';

// Indirection for tests: they swap in a fake network and a fake clock.
export const io = {
  base: API,
  fetch: (url, init) => globalThis.fetch(url, init),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (t) => clearTimeout(t),
};

export const GET_TIMEOUT_MS = 10000;
export const GET_TRIES = 3;
// The largest answer read. A list of 800 coins is about 0.27 MB of JSON and a page of 15 full
// transactions with many inputs a few MB; this leaves ample room for a wallet with thousands of
// coins, while an answer that never ends cannot fill the page's memory.
export const MAX_ANSWER_BYTES = 16 * 1024 * 1024;

const enc = (addr) => encodeURIComponent(String(addr));

// One try: the time limit covers the whole answer, its head and its body.
async function getOnce(url, timeout) {
  let res;
  try {
    res = await fetchWithin(io, url, { headers: { Accept: 'application/json' } }, {
      ms: timeout, maxBytes: MAX_ANSWER_BYTES, timeoutError: () => new Error(`Timed out after ${timeout} ms`),
    });
  } catch (e) {
    throw asError(e);
  }
  if (res.status < 200 || res.status > 299) throw new Error(`HTTP ${res.status}`);
  return parseJSON(res.text);
}

function asError(e) {
  return e instanceof Error ? e : new Error(String(e));
}

export async function apiGet(path, { timeout = GET_TIMEOUT_MS, tries = GET_TRIES } = {}) {
  const url = io.base + path;
  for (let n = 1; ; n++) {
    try {
      return await getOnce(url, timeout);
    } catch (e) {
      if (n >= tries) throw e;
      await io.sleep(300 * n);
    }
  }
}

export async function getBalance(addr) {
  const rec = await apiGet(`/addresses/${enc(addr)}/balance`);
  const balance = toBigInt(rec?.balance, 'balance');
  if (balance < 0n) throw new Error('Explorer sent a malformed balance.');
  return balance;
}

export async function getBalanceRetry(addr) {
  for (let n = 1; ; n++) {
    try {
      return await getBalance(addr);
    } catch (e) {
      if (n >= 6) throw e;
      await io.sleep(350 * n);
    }
  }
}

// Coins with their amount and DAA score as BigInt; other fields as served.
export async function getUtxos(addr) {
  const list = await apiGet(`/addresses/${enc(addr)}/utxos`, { timeout: 30000, tries: 2 });
  if (!Array.isArray(list)) throw new Error('Explorer sent a malformed coin list.');
  return list.map((coin) => {
    const entry = coin?.utxoEntry;
    if (!entry) throw new Error('Explorer sent a malformed coin list.');
    return {
      ...coin,
      utxoEntry: {
        ...entry,
        amount: toBigInt(entry.amount, 'coin amount'),
        blockDaaScore: toBigInt(entry.blockDaaScore, 'coin DAA score'),
      },
    };
  });
}

// The block-DAG record, `virtualDaaScore` as BigInt. Without a usable DAA
// score the record is worthless to a send, so the call fails.
export async function getDag() {
  const rec = await apiGet('/info/blockdag');
  if (rec === null || typeof rec !== 'object') throw new Error('Explorer sent no DAA score.');
  let daa;
  try {
    daa = toBigInt(rec.virtualDaaScore, 'DAA score');
  } catch {
    throw new Error('Explorer sent no DAA score.');
  }
  return { ...rec, virtualDaaScore: daa };
}

// The virtual chain's blue score, or null on any failure.
export async function getBlueScore() {
  try {
    const rec = await apiGet('/info/virtual-chain-blue-score');
    return toBigInt(rec?.blueScore, 'blue score');
  } catch {
    return null;
  }
}

export const HIST_PAGE = 15;

// One page of an address's transactions in the order served, with input and output amounts as
// BigInt. A failure rejects: a history that is exported must not end quietly at a failed page.
export async function getHistoryPage(addr, offset = 0, limit = HIST_PAGE) {
  const list = await apiGet(
    `/addresses/${enc(addr)}/full-transactions?limit=${Number(limit)}&offset=${Number(offset)}` +
      '&resolve_previous_outpoints=light',
  );
  if (!Array.isArray(list)) throw new Error('Explorer sent a malformed history.');
  return list.map((tx) => ({
    ...tx,
    outputs: (Array.isArray(tx?.outputs) ? tx.outputs : []).map((o) => ({
      ...o,
      amount: o?.amount == null ? 0n : toBigInt(o.amount, 'amount'),
    })),
    inputs: (Array.isArray(tx?.inputs) ? tx.inputs : []).map((i) => ({
      ...i,
      previous_outpoint_amount:
        i?.previous_outpoint_amount == null ? 0n : toBigInt(i.previous_outpoint_amount, 'amount'),
    })),
  }));
}

// One page of the history card; null on any failure.
export async function getHistory(addr, offset = 0) {
  try {
    return await getHistoryPage(addr, offset);
  } catch {
    return null;
  }
}

// Posts a signed transaction (JSON text with exact integers). Sent once:
// retrying a submit is the caller's decision, never a timer's. The answer's
// HTTP outcome is returned alongside its record so the caller can tell a
// rejection from an accepted transaction.
export async function submitTx(body) {
  const res = await io.fetch(`${io.base}/transactions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body,
  });
  const text = await res.text();
  let record = {};
  try {
    const parsed = parseJSON(text);
    if (parsed !== null && typeof parsed === 'object') record = parsed;
  } catch {
    // Not JSON: an empty record, which the caller reports as a rejection.
  }
  return { ok: res.status >= 200 && res.status <= 299, status: res.status, record };
}
