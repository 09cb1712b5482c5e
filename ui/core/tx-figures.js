// What one transaction of an address's history means to the wallet: its id, its net effect,
// which way it went, the fee the wallet paid. The history rows, the history export and the
// notifications all read a transaction through these, so they never tell different figures.
// Amounts are exact velk (BigInt), as the explorer client reads them.
import { netOf, txIdOf } from './history.js';

export { netOf, txIdOf };

const outputsOf = (tx) => (Array.isArray(tx?.outputs) ? tx.outputs : []);
const inputsOf = (tx) => (Array.isArray(tx?.inputs) ? tx.inputs : []);
const amountOf = (v) => (typeof v === 'bigint' ? v : 0n);

/**
 * The history row's figures: `direction` "Received" (net 0 or more) or "Sent", and `amount`,
 * the absolute net in velk.
 */
export function txFigures(tx, mine) {
  const net = netOf(tx, mine);
  return { id: txIdOf(tx), net, direction: net >= 0n ? 'Received' : 'Sent', amount: net < 0n ? -net : net };
}

/**
 * The fee of a transaction the wallet paid, in velk: what its inputs held beyond its outputs,
 * when every input was the wallet's. null when someone else paid it, or nothing was spent.
 */
export function feePaid(tx, mine) {
  const inputs = inputsOf(tx);
  if (inputs.length === 0 || !inputs.every((i) => mine.has(i?.previous_outpoint_address))) return null;
  const spent = inputs.reduce((s, i) => s + amountOf(i.previous_outpoint_amount), 0n);
  const paid = outputsOf(tx).reduce((s, o) => s + amountOf(o.amount), 0n);
  return spent >= paid ? spent - paid : null;
}

/**
 * The addresses a row names: where a payment received arrived (the wallet's own), or where a
 * payment sent went (everyone else's; the wallet's own when it went nowhere else).
 */
export function rowAddresses(tx, mine, direction) {
  const outs = outputsOf(tx).map((o) => o?.script_public_key_address).filter((a) => typeof a === 'string' && a !== '');
  const own = outs.filter((a) => mine.has(a));
  const others = outs.filter((a) => !mine.has(a));
  const pick = direction === 'Received' || others.length === 0 ? own : others;
  return [...new Set(pick)];
}

/** The block time as ISO 8601 in UTC; '' when the record has none that reads as a time. */
export function isoTime(ms) {
  if (ms == null || ms === '') return '';
  const n = Number(ms);
  const d = new Date(n);
  return Number.isFinite(n) && !Number.isNaN(d.getTime()) ? d.toISOString() : '';
}
