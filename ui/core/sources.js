// Where a transaction's money came from, as far as the wallet can tell from the explorer's
// record: a block's reward to this wallet, or a move between its own addresses. A miner's
// history is mostly the first, and both are not payments from anyone.
import { labelOf } from './labels.js';
import { netOf, txIdOf } from './history.js';

export const SOURCE_TEXT = Object.freeze({ reward: 'Mining reward', self: 'Between your addresses' });

const outputsOf = (tx) => (Array.isArray(tx?.outputs) ? tx.outputs : []);
const inputsOf = (tx) => (Array.isArray(tx?.inputs) ? tx.inputs : []);

/**
 * "reward" for a transaction without inputs that pays one of the wallet's addresses (`mine`),
 * "self" for one whose inputs and outputs are all the wallet's, else null.
 */
export function sourceOf(tx, mine) {
  const outs = outputsOf(tx);
  const ins = inputsOf(tx);
  if (ins.length === 0) return outs.some((o) => mine.has(o?.script_public_key_address)) ? 'reward' : null;
  if (outs.length === 0) return null;
  const allMine = ins.every((i) => mine.has(i?.previous_outpoint_address))
    && outs.every((o) => mine.has(o?.script_public_key_address));
  return allMine ? 'self' : null;
}

/**
 * The source after the user's word: a transaction the user labelled is what the label says, not
 * a mining reward (a faucet or a funding also has no inputs). A move between the wallet's own
 * addresses stays one whatever its label.
 */
export function labelledSource(tx, mine, book) {
  const source = sourceOf(tx, mine);
  if (source === 'reward' && book && labelOf(book, 'tx', txIdOf(tx)) !== '') return null;
  return source;
}

/** The text of a source; '' for none. */
export function sourceText(source) {
  return source ? SOURCE_TEXT[source] : '';
}

/**
 * A page of transactions as `{ id, net, reward }` for the incoming-money notifications: the net
 * effect on the wallet's addresses (`mine`) and whether it is a mining reward.
 */
export function incomingRows(list, mine, book) {
  return list.map((tx) => ({ id: txIdOf(tx), net: netOf(tx, mine), reward: labelledSource(tx, mine, book) === 'reward' }));
}
