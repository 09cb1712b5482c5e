// A page of the explorer's transaction records as the wallet reads it: each transaction's id
// and its net effect on the wallet's own addresses. Pure: records in, BigInt velk out.

export function txIdOf(tx) {
  const id = tx?.transaction_id ?? tx?.transactionId;
  return id == null ? '' : String(id);
}

/** Net effect of a transaction on the wallet's addresses, in velk. */
export function netOf(tx, mine) {
  let net = 0n;
  for (const o of tx.outputs ?? []) if (mine.has(o?.script_public_key_address)) net += o.amount;
  for (const i of tx.inputs ?? []) if (mine.has(i?.previous_outpoint_address)) net -= i.previous_outpoint_amount;
  return net;
}

/** A page of transactions as `{ id, net }`, the net effect on the addresses of `acct`. */
export function listedRows(list, acct) {
  const mine = new Set(acct.keys.map((r) => r.addr));
  return list.map((tx) => ({ id: txIdOf(tx), net: netOf(tx, mine) }));
}

