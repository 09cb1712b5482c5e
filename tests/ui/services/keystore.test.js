// The keystore record with Node's own Web Crypto: its exact layout, fresh
// randomness per save, secrets back exactly as stored, and a wrong password
// that changes nothing.
import '../helpers/local-settings.js';
import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import {
  KDF_ITERATIONS, WALLET_NOT_REMOVED, WALLET_NOT_SAVED, WalletNotSaved, saveKeystore, sealKeystore, loadKeystore, hasKeystore, keystoreAddr,
  removeKeystore, writeKeystore,
} from '../../../ui/services/keystore.js';
import { KS } from '../../../ui/services/storage-keys.js';

class MemoryStorage {
  constructor() { this.m = new Map(); }
  getItem(k) { return this.m.has(k) ? this.m.get(k) : null; }
  setItem(k, v) { this.m.set(k, String(v)); }
  removeItem(k) { this.m.delete(k); }
}

globalThis.localStorage = new MemoryStorage();
beforeEach(() => { globalThis.localStorage = new MemoryStorage(); });

const ADDR = 'ovrel:qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq9gn320gn';
const enc = (s) => new TextEncoder().encode(s);
const KEY = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const stored = () => localStorage.getItem(KS);

describe('record layout', () => {
  test('members in order, lower-case hex of the right lengths, ct = plaintext + 16-byte tag', async () => {
    const cases = [
      ['key', KEY, 96],
      ['hd', enc('abandon '.repeat(11) + 'about'), 2 * (enc('abandon '.repeat(11) + 'about').length + 16)],
      // N counts UTF-8 bytes, not characters.
      ['hd', enc('  Zoë  ünïcode phrase  '), 2 * (enc('  Zoë  ünïcode phrase  ').length + 16)],
    ];
    for (const [type, secret, ctLen] of cases) {
      await saveKeystore(type, secret, ADDR, 'correct horse');
      const text = stored();
      const rec = JSON.parse(text);
      assert.deepEqual(Object.keys(rec), ['v', 'type', 'salt', 'iv', 'ct', 'addr']);
      assert.equal(rec.v, 2);
      assert.equal(rec.type, type);
      assert.match(rec.salt, /^[0-9a-f]{32}$/);
      assert.match(rec.iv, /^[0-9a-f]{24}$/);
      assert.match(rec.ct, /^[0-9a-f]+$/);
      assert.equal(rec.ct.length, ctLen);
      assert.equal(rec.addr, ADDR);
      // Compact JSON: other readers compare texts, so no blanks creep in.
      assert.equal(text, JSON.stringify(rec));
    }
  });

  test('another reader can decrypt it with the published parameters', async () => {
    await saveKeystore('key', KEY, ADDR, 'pässwörd');
    const rec = JSON.parse(stored());
    const bytes = (h) => Uint8Array.from(h.match(/../g), (b) => parseInt(b, 16));
    const base = await webcrypto.subtle.importKey('raw', enc('pässwörd'), 'PBKDF2', false, ['deriveBits']);
    const bits = await webcrypto.subtle.deriveBits(
      { name: 'PBKDF2', hash: 'SHA-256', salt: bytes(rec.salt), iterations: 210000 }, base, 256);
    const key = await webcrypto.subtle.importKey('raw', bits, 'AES-GCM', false, ['decrypt']);
    const plain = await webcrypto.subtle.decrypt({ name: 'AES-GCM', iv: bytes(rec.iv) }, key, bytes(rec.ct));
    assert.deepEqual(new Uint8Array(plain), KEY);
    assert.equal(KDF_ITERATIONS, 210000);
  });
});

describe('save and load', () => {
  test('the same secret saved twice gives fresh salt, IV and ciphertext; both load', async () => {
    await saveKeystore('key', KEY, ADDR, 'password1');
    const first = stored();
    await saveKeystore('key', KEY, ADDR, 'password1');
    const second = stored();
    const a = JSON.parse(first);
    const b = JSON.parse(second);
    assert.notEqual(a.salt, b.salt);
    assert.notEqual(a.iv, b.iv);
    assert.notEqual(a.ct, b.ct);
    for (const text of [first, second]) {
      localStorage.setItem(KS, text);
      const got = await loadKeystore('password1');
      assert.equal(got.type, 'key');
      assert.deepEqual(got.priv, KEY);
    }
  });

  test('a phrase comes back exactly as typed, capitals and doubled blanks included', async () => {
    const typed = 'Legal  winner thank year wave sausage worth useful legal winner thank YELLOW';
    await saveKeystore('hd', enc(typed), ADDR, 'password1');
    assert.deepEqual(await loadKeystore('password1'), { type: 'hd', mnemonic: typed });
  });

  test('every type but "hd" reads as a raw key; v is not checked', async () => {
    await saveKeystore('key', KEY, ADDR, 'password1');
    const rec = JSON.parse(stored());
    localStorage.setItem(KS, JSON.stringify({ ...rec, v: 7, type: 'raw' }));
    assert.deepEqual((await loadKeystore('password1')).priv, KEY);
  });

  test('a wrong password or an altered record fails and leaves the record as it was', async () => {
    await saveKeystore('hd', enc('some phrase'), ADDR, 'password1');
    const before = stored();
    await assert.rejects(loadKeystore('password2'), { message: 'Wrong password.' });
    await assert.rejects(loadKeystore(''), { message: 'Wrong password.' });
    assert.equal(stored(), before);
    const rec = JSON.parse(before);
    const flipped = (rec.ct[0] === '0' ? '1' : '0') + rec.ct.slice(1);
    localStorage.setItem(KS, JSON.stringify({ ...rec, ct: flipped }));
    await assert.rejects(loadKeystore('password1'), { message: 'Wrong password.' });
  });

  test('nothing stored, not JSON, or broken fields: load fails', async () => {
    await assert.rejects(loadKeystore('password1'));
    for (const text of ['not json', 'null', '{"v":2,"type":"hd","salt":"zz","iv":"00","ct":"00"}']) {
      localStorage.setItem(KS, text);
      await assert.rejects(loadKeystore('password1'));
      assert.equal(stored(), text);
    }
  });

  test('bad arguments are refused before anything is written', async () => {
    await assert.rejects(saveKeystore('seed', KEY, ADDR, 'password1'), TypeError);
    await assert.rejects(saveKeystore('key', KEY.slice(1), ADDR, 'password1'), TypeError);
    await assert.rejects(saveKeystore('hd', 'text, not bytes', ADDR, 'password1'), TypeError);
    assert.equal(stored(), null);
  });
});

describe('hasKeystore and keystoreAddr', () => {
  test('missing, empty, not JSON, and a real record', async () => {
    assert.equal(hasKeystore(), false);
    assert.equal(keystoreAddr(), null);
    localStorage.setItem(KS, '');
    assert.equal(hasKeystore(), false);
    localStorage.setItem(KS, '{broken');
    assert.equal(hasKeystore(), true);
    assert.equal(keystoreAddr(), null);
    await saveKeystore('key', KEY, ADDR, 'password1');
    assert.equal(hasKeystore(), true);
    assert.equal(keystoreAddr(), ADDR);
    await removeKeystore();
    assert.equal(hasKeystore(), false);
  });

  test('storage that throws reads as no keystore', () => {
    globalThis.localStorage = { getItem() { throw new Error('denied'); } };
    assert.equal(hasKeystore(), false);
    assert.equal(keystoreAddr(), null);
  });
});

describe('a write that did not stick', () => {
  // The two ways a full disk shows itself: the write throws, or it is taken and nothing is kept.
  class Refusing extends MemoryStorage {
    constructor(how) { super(); this.how = how; }
    setItem(k, v) {
      if (this.how === 'throws') throw new DOMException('full', 'QuotaExceededError');
      if (this.how === 'changes') super.setItem(k, `${v}x`);
    }
  }
  // The webview's way: the write is taken and read back, then forgotten a moment later.
  class Forgetting extends MemoryStorage {
    setItem(k, v) {
      super.setItem(k, v);
      setTimeout(() => this.m.delete(k), 5);
    }
  }
  test('is reported, and an earlier wallet stays as it was', async () => {
    for (const how of ['throws', 'drops', 'changes', 'forgets']) {
      if (how === 'forgets') {
        globalThis.localStorage = new Forgetting();
        await assert.rejects(saveKeystore('key', KEY, ADDR, 'correct horse'), WalletNotSaved, how);
        assert.equal(hasKeystore(), false);
        continue;
      }
      globalThis.localStorage = new Refusing(how);
      await assert.rejects(saveKeystore('key', KEY, ADDR, 'correct horse'), (e) => e instanceof WalletNotSaved &&
        e.message === WALLET_NOT_SAVED, how);
      assert.equal(hasKeystore(), how === 'changes', how);
    }
    globalThis.localStorage = new MemoryStorage();
    const record = await sealKeystore('key', KEY, ADDR, 'correct horse');
    await writeKeystore(record);
    assert.equal(stored(), record);
  });
});

test('a removal that did not stick is reported: the wallet is still there', async () => {
  globalThis.localStorage = new MemoryStorage();
  await saveKeystore('key', KEY, ADDR, 'correct horse');
  const kept = stored();
  // The webview's way on a full disk: the removal is taken, then the stored record comes back.
  const s = globalThis.localStorage;
  s.removeItem = (k) => { s.m.delete(k); setTimeout(() => s.m.set(k, kept), 5); };
  await assert.rejects(removeKeystore(), { message: WALLET_NOT_REMOVED });
  assert.equal(stored(), kept);
});
