// What a new transaction changed in an open account: its own addresses paid or spent from, and
// their balances folded in without touching the records a scan may still hold.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { foldBalances, touchedAddresses } from '../../../ui/core/account-fold.js';

test('the touched addresses are the own ones paid or spent from, each once, in the order met', () => {
  const mine = new Set(['a', 'b', 'c']);
  const txs = [
    { outputs: [{ script_public_key_address: 'x', amount: 1 }, { script_public_key_address: 'b', amount: 2 }],
      inputs: [{ previous_outpoint_address: 'c', previous_outpoint_amount: 5 }] },
    { outputs: [{ script_public_key_address: 'b', amount: 3 }], inputs: [{ previous_outpoint_address: 'y' }] },
    { outputs: null },
    null,
  ];
  assert.deepEqual(touchedAddresses(txs, mine), ['b', 'c']);
  assert.deepEqual(touchedAddresses([{ outputs: [{ script_public_key_address: 'x' }] }], mine), []);
});

test('folding puts in the balances found and leaves the given records as they were', () => {
  const keys = [{ addr: 'a', balance: 1n }, { addr: 'b', balance: 0n }, { addr: 'c', balance: 7n }];
  const copy = structuredClone(keys);
  const out = foldBalances(keys, new Map([['b', 9n], ['c', 7n], ['z', 4n]]));
  assert.deepEqual(out.map((r) => r.balance), [1n, 9n, 7n]);
  assert.deepEqual(keys, copy);
  assert.equal(out[2], keys[2], 'an unchanged record is the same record');
});
