// The wallet's coins as the user sees and steers them: which are mature, what can be spent in
// one payment, and how many small coins merge into few. The rules are the payment builder's
// (mature: older than MATURITY; at most MAX_INPUTS inputs), so a figure shown here is one the
// builder will honour.
import { FEE_VELK, MATURITY, MAX_INPUTS } from './constants.js';
import { outpointRef as coinRef } from './labels.js';
import { exactInt } from './wallet/exact.js';

export { coinRef };

/**
 * The coins of the wallet's addresses (a Map from address to the explorer's coin list, amounts
 * and DAA scores exact) at DAA score `daa`: {ref, txId, index, addr, amount, age, mature}. A coin
 * listed twice counts once; a coin with unreadable figures is passed over.
 */
export function walletCoins(utxosByAddr, daa) {
  const now = exactInt(daa);
  const seen = new Set();
  const out = [];
  for (const [addr, list] of utxosByAddr) {
    for (const u of Array.isArray(list) ? list : []) {
      const txId = u?.outpoint?.transactionId;
      const amount = exactInt(u?.utxoEntry?.amount);
      const at = exactInt(u?.utxoEntry?.blockDaaScore);
      const index = Number(u?.outpoint?.index);
      if (typeof txId !== 'string' || amount === null || at === null || !Number.isInteger(index)) continue;
      const ref = coinRef(txId, index);
      if (seen.has(ref)) continue;
      seen.add(ref);
      const age = now === null ? 0n : now - at;
      out.push({ ref, txId, index, addr, amount, age, mature: age > MATURITY });
    }
  }
  return out;
}

const byAmountDesc = (a, b) => (a.amount > b.amount ? -1 : a.amount < b.amount ? 1 : 0);
const sum = (coins) => coins.reduce((s, c) => s + c.amount, 0n);

/**
 * What can be spent: `mature` (not frozen), `immature`, `frozen` (mature or not) in velk;
 * `available`, the mature sum less one fee; `sendMax`, the largest payment one transaction can
 * make (the MAX_INPUTS largest mature coins, less the fee). Both 0n when the fee is not covered.
 */
export function coinFigures(coins, frozen = new Set(), fee = FEE_VELK) {
  const free = coins.filter((c) => !frozen.has(c.ref));
  const ripe = free.filter((c) => c.mature);
  const mature = sum(ripe);
  const best = sum([...ripe].sort(byAmountDesc).slice(0, MAX_INPUTS));
  return {
    mature,
    immature: sum(free.filter((c) => !c.mature)),
    frozen: sum(coins.filter((c) => frozen.has(c.ref))),
    available: mature > fee ? mature - fee : 0n,
    sendMax: best > fee ? best - fee : 0n,
  };
}

/**
 * Payments that merge the small coins: the mature coins that are not frozen, smallest first,
 * in batches of at most `maxInputs`, each paying its sum less the fee back to the wallet. A batch
 * of one coin merges nothing, and one that the fee would eat is left out.
 * Each batch: {refs, inputs, sum, fee, result}.
 */
export function mergeBatches(coins, frozen = new Set(), fee = FEE_VELK, maxInputs = MAX_INPUTS) {
  const ripe = coins.filter((c) => c.mature && !frozen.has(c.ref)).sort((a, b) => byAmountDesc(b, a));
  const batches = [];
  for (let i = 0; i < ripe.length; i += maxInputs) {
    const part = ripe.slice(i, i + maxInputs);
    const total = sum(part);
    if (part.length < 2 || total <= fee) continue;
    batches.push({ refs: part.map((c) => c.ref), inputs: part.length, sum: total, fee, result: total - fee });
  }
  return batches;
}

const KEYS = {
  amount: (a, b) => (a.amount > b.amount ? 1 : a.amount < b.amount ? -1 : 0),
  age: (a, b) => (a.age > b.age ? 1 : a.age < b.age ? -1 : 0),
  addr: (a, b) => (a.addr < b.addr ? -1 : a.addr > b.addr ? 1 : 0),
};

/** The coins sorted by `key` (amount, age, addr), ascending or not; equal coins keep their order. */
export function sortCoins(coins, key = 'amount', ascending = false) {
  const cmp = KEYS[key] ?? KEYS.amount;
  return [...coins].sort((a, b) => (ascending ? cmp(a, b) : cmp(b, a)));
}
