// The open wallet's coins as the explorer lists them now, with the DAA score they are judged
// at: what the spendable figures, the Coins view, Send and the merge all start from.
import { getDag, getUtxos } from './explorer.js';
import { walletCoins } from '../core/coins.js';
import { spendingRecords } from './payments.js';

/**
 * The account's coins: { daa, utxosByAddr, coins } (see core/coins.js), the addresses asked
 * one after the other. Rejects when the explorer fails.
 */
export async function loadCoins(acct) {
  const dag = await getDag();
  const utxosByAddr = new Map();
  for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await getUtxos(r.addr));
  return { daa: dag.virtualDaaScore, utxosByAddr, coins: walletCoins(utxosByAddr, dag.virtualDaaScore) };
}
