// Settings that are said to be saved only when the storage kept them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  dropItem, notSavedText, storeItem, storeItemSettled, storeSetting,
} from '../../../ui/services/stored.js';
import { onNotice } from '../../../ui/services/notices.js';

function storage(how = 'keeps') {
  const m = new Map();
  return {
    m,
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => {
      if (how === 'throws') throw new Error('QuotaExceededError');
      if (how === 'keeps') m.set(k, String(v));
    },
    removeItem: (k) => { if (how !== 'sticks') m.delete(k); },
  };
}

test('a write counts only when it reads back the same', () => {
  assert.equal(storeItem('k', 'v', storage('keeps')), true);
  assert.equal(storeItem('k', 'v', storage('throws')), false);
  assert.equal(storeItem('k', 'v', storage('drops')), false);
  assert.equal(storeItem('k', 'v', null), false);
  const s = storage('sticks');
  s.m.set('k', 'old');
  assert.equal(dropItem('k', s), false);
  assert.equal(dropItem('k', storage('keeps')), true);
});

test('a write the storage takes and forgets a moment later does not count', async () => {
  const s = storage('keeps');
  const forgetting = { ...s, setItem: (k, v) => { s.setItem(k, v); setTimeout(() => s.m.delete(k), 40); } };
  assert.equal(await storeItemSettled('k', 'v', forgetting), false);
  assert.equal(await storeItemSettled('k', 'v', s), true);
  // A newer write of the same key ends the older one's watch: a replaced value is no loss.
  const older = storeItemSettled('k', 'old', s);
  const newer = storeItemSettled('k', 'new', s);
  assert.deepEqual(await Promise.all([older, newer]), [true, true]);
  assert.equal(s.getItem('k'), 'new');
});

test('a setting that did not stick is told, once per write', async () => {
  const told = [];
  onNotice((n) => told.push(n));
  globalThis.localStorage = storage('drops');
  assert.equal(await storeSetting('ovrel_pool_cfg', '{}', 'The pool settings'), false);
  globalThis.localStorage = storage('keeps');
  assert.equal(await storeSetting('ovrel_pool_cfg', '{}', 'The pool settings'), true);
  assert.deepEqual(told, [{ text: notSavedText('The pool settings'), ok: false }]);
  assert.match(told[0].text, /^The pool settings could not be saved on this device \(the disk may be full\)/);
  delete globalThis.localStorage;
});
