// What a new transaction changed in an open account, without a rescan: the account's own
// addresses it pays or spends from, and those addresses' new balances folded into the key
// records. Pure: transactions and balances in, records out.

/**
 * The addresses of `mine` (a Set) whose balance the transactions `txs` change: the outputs that
 * pay them and the inputs that spend from them. In the order first met, each once.
 */
export function touchedAddresses(txs, mine) {
  const out = new Set();
  for (const tx of txs) {
    for (const o of tx?.outputs ?? []) if (mine.has(o?.script_public_key_address)) out.add(o.script_public_key_address);
    for (const i of tx?.inputs ?? []) if (mine.has(i?.previous_outpoint_address)) out.add(i.previous_outpoint_address);
  }
  return [...out];
}

/**
 * The key records with the balances of `found` (address → velk) put in; every other record
 * as it was. The records given are not changed: a scan that ends meanwhile holds its own.
 */
export function foldBalances(keys, found) {
  return keys.map((r) => (found.has(r.addr) && found.get(r.addr) !== r.balance ? { ...r, balance: found.get(r.addr) } : r));
}
