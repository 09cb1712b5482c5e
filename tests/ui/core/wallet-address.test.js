import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeAddress, decodeAddress, hex, unhex } from '../../../ui/core/wallet.js';
import { polyMod, convb, bverify, GEN } from '../../../ui/core/wallet/address.js';

const CH = 'qpzry9x8gf2tvdw0s3jn54khce6mua7l';
const ZEROS = new Uint8Array(32);
const ONE_TO_32 = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const ADDR_ZEROS = `ovrel:${'q'.repeat(53)}9gn320gn`;
const ADDR_1_32 = 'ovrel:qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqrgmu950r';

// A data part with a valid checksum for any list of 5-bit values, built without the encoder.
function withChecksum(prefix, data) {
  const pfx = [...prefix].map((c) => c.charCodeAt(0) & 31);
  const pm = polyMod([...pfx, 0, ...data, 0, 0, 0, 0, 0, 0, 0, 0]);
  const ck = Array.from({ length: 8 }, (_, i) => Number((pm >> BigInt(5 * (7 - i))) & 31n));
  return `${prefix}:${[...data, ...ck].map((v) => CH[v]).join('')}`;
}

test('address vectors encode and decode both ways', () => {
  for (const [payload, addr] of [[ZEROS, ADDR_ZEROS], [ONE_TO_32, ADDR_1_32]]) {
    assert.equal(encodeAddress('ovrel', payload, 0), addr);
    assert.equal(addr.length, 67);
    assert.deepEqual(decodeAddress(addr), { prefix: 'ovrel', version: 0, payload });
  }
});

test('the published CashAddr vector checks out under its own prefix', () => {
  // Same BCH code and packing, another prefix: an outside check of the checksum arithmetic.
  const payload = unhex('76a04053bda0a88bda5177b86a15c3b29f559873');
  const addr = 'bitcoincash:qpm2qsznhks23z7629mms6s4cwef74vcwvy22gdx6a';
  assert.equal(encodeAddress('bitcoincash', payload, 0), addr);
  assert.deepEqual(decodeAddress(addr), { prefix: 'bitcoincash', version: 0, payload });
});

test('decoding ignores case', () => {
  const mixed = [...ADDR_1_32].map((c, i) => (i % 2 ? c.toUpperCase() : c)).join('');
  for (const text of [ADDR_1_32.toUpperCase(), mixed]) {
    assert.deepEqual(decodeAddress(text), { prefix: 'ovrel', version: 0, payload: ONE_TO_32 });
  }
});

test('the encoder keeps the prefix as given; standard addresses start with q then q/p/z/r', () => {
  assert.ok(encodeAddress('OVREL', ZEROS, 0).startsWith('OVREL:'));
  for (let b = 0; b < 256; b += 37) {
    const data = encodeAddress('ovrel', new Uint8Array(32).fill(b), 0).slice(6);
    assert.equal(data[0], 'q');
    assert.ok('qpzr'.includes(data[1]));
  }
});

test('decoder errors carry the user-facing texts', () => {
  const cases = [
    ['no colon', ADDR_ZEROS.replace(':', ''), 'no prefix'],
    ['leading colon', ADDR_ZEROS.slice(5), 'no prefix'],
    ['empty', '', 'no prefix'],
    ...['b', 'i', 'o', '1', ' ', 'é'].map((c) => [`char ${c}`, ADDR_1_32.slice(0, 20) + c + ADDR_1_32.slice(21), 'bad char']),
    ['prefix changed', `ovrex${ADDR_1_32.slice(5)}`, 'checksum failed'],
    ['data too short for a checksum', 'ovrel:qqq', 'checksum failed'],
  ];
  for (const [name, text, message] of cases) {
    assert.throws(() => decodeAddress(text), { message }, name);
  }
});

test('every single-character substitution in the data part fails the checksum', () => {
  for (let i = 6; i < ADDR_1_32.length; i++) {
    for (const c of ['q', 'l', '7']) {
      if (ADDR_1_32[i] === c) continue;
      const bad = ADDR_1_32.slice(0, i) + c + ADDR_1_32.slice(i + 1);
      assert.throws(() => decodeAddress(bad), { message: 'checksum failed' }, `position ${i} -> ${c}`);
    }
  }
});

test('foreign prefixes, versions and lengths decode; checking them is the caller\'s job', () => {
  const cases = [
    ['other', 8, ONE_TO_32],
    ['a:b', 1, new Uint8Array(33).fill(7)],
    ['x', 255, new Uint8Array(0)],
  ];
  for (const [prefix, version, payload] of cases) {
    assert.deepEqual(decodeAddress(encodeAddress(prefix, payload, version)), { prefix, version, payload });
  }
});

test('leftover bits of a 54-character data part are dropped unchecked', () => {
  const data = convb([0, ...ONE_TO_32], 8, 5, true);
  assert.equal(data.length, 53);
  const addr = withChecksum('ovrel', [...data, 31]);
  const got = decodeAddress(addr);
  assert.equal(got.version, 0);
  assert.deepEqual(got.payload, ONE_TO_32);
});

test('hex is lower case; unhex reads either case and refuses malformed text', () => {
  const bytes = Uint8Array.from([0, 1, 0x7f, 0x80, 0xab, 0xff]);
  assert.equal(hex(bytes), '00017f80abff');
  assert.deepEqual(unhex('00017F80ABff'), bytes);
  assert.deepEqual(unhex(''), new Uint8Array(0));
  for (const bad of ['abc', 'zz', '0x00', ' 00']) assert.throws(() => unhex(bad), { message: 'bad hex' }, bad);
});

test('generator constants and the checksum verifier', () => {
  assert.deepEqual(GEN, [0x98f2bc8e61n, 0x79b76d99e2n, 0xf33e5fb3c4n, 0xae2eabe2a8n, 0x1e4f43e470n]);
  const data = [...ADDR_ZEROS.slice(6)].map((c) => CH.indexOf(c));
  assert.equal(bverify('ovrel', data), true);
  assert.equal(bverify('ovrex', data), false);
  assert.equal(bverify('ovrel', [...data.slice(0, -1), 1]), false);
});
