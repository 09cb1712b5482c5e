// Mining income per day, for the earnings chart: the rewards of the wallet's history summed by
// calendar day in UTC, the same days the history export writes.
import { labelledSource } from './sources.js';
import { netOf } from './tx-figures.js';

export const EARNING_DAYS = 30;
const DAY_MS = 86400000;

/** The UTC day of a time in ms as "YYYY-MM-DD". */
export const utcDay = (ms) => new Date(ms).toISOString().slice(0, 10);

/**
 * The rewards of the last `days` UTC days up to the day of `nowMs`, oldest first:
 * { days: [{ day, velk, count }], total }. Transactions without a readable block time, or
 * outside the window, are not counted.
 */
export function dailyEarnings(txs, mine, book, nowMs, days = EARNING_DAYS) {
  const today = Math.floor(nowMs / DAY_MS);
  const out = Array.from({ length: days }, (_, i) => ({ day: utcDay((today - days + 1 + i) * DAY_MS), velk: 0n, count: 0 }));
  let total = 0n;
  for (const tx of txs) {
    if (labelledSource(tx, mine, book) !== 'reward') continue;
    const t = Number(tx?.block_time);
    if (tx?.block_time == null || !Number.isFinite(t)) continue;
    const slot = Math.floor(t / DAY_MS) - (today - days + 1);
    if (slot < 0 || slot >= days) continue;
    const net = netOf(tx, mine);
    if (net <= 0n) continue;
    out[slot].velk += net;
    out[slot].count += 1;
    total += net;
  }
  return { days: out, total };
}
