import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeQR } from 'qr/decode.js';
import {
  makeMnemonic, checkMnemonic, looksLikePhrase, normMnemonic, privFromMnemonic, deriveRange,
  deriveRangeLegacy, deriveLegacyPriv, xonly, addrFromPriv, validPriv, newPrivKey, qrMatrix,
  decodeAddress, hex, unhex,
} from '../../../ui/core/wallet.js';
import { legacyChild } from '../../../ui/core/wallet/keys.js';
import { HDKey, mnemonicToSeedSync, hmac, sha512, secp256k1 } from '../../../ui/crypto-bundle.js';

const PHRASE = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const N = secp256k1.Point.Fn.ORDER;
const be32 = (n) => unhex(n.toString(16).padStart(64, '0'));

test('phrase normalisation: every spelling gives the same keys as the plain form', () => {
  const spellings = [
    `  ${PHRASE.toUpperCase()}  `,
    PHRASE.replaceAll(' ', '\t'),
    PHRASE.replaceAll(' ', ' \n  '),
    PHRASE.replace('abandon', 'AbAnDoN').replaceAll(' ', '\u00a0\u2003'),
  ];
  const want = {
    priv: hex(privFromMnemonic(PHRASE)),
    std: deriveRange(PHRASE, 1, 3, 2).map((r) => r.addr),
    legacy: deriveRangeLegacy(PHRASE, 0, 0, 2).map((r) => r.addr),
  };
  for (const s of spellings) {
    assert.equal(normMnemonic(s), PHRASE);
    assert.equal(hex(privFromMnemonic(s)), want.priv);
    assert.deepEqual(deriveRange(s, 1, 3, 2).map((r) => r.addr), want.std);
    assert.deepEqual(deriveRangeLegacy(s, 0, 0, 2).map((r) => r.addr), want.legacy);
    assert.equal(checkMnemonic(s), true);
  }
});

test('standard scheme follows BIP32 along m/44\'/111111\'/0\'/chain/index', () => {
  const root = HDKey.fromMasterSeed(mnemonicToSeedSync(PHRASE));
  for (const [chain, start, count] of [[0, 0, 3], [1, 5, 2]]) {
    const recs = deriveRange(PHRASE, chain, start, count);
    assert.equal(recs.length, count);
    recs.forEach((r, k) => {
      const want = root.derive(`m/44'/111111'/0'/${chain}/${start + k}`).privateKey;
      assert.deepEqual(r.priv, want);
      assert.deepEqual(r, { chain, index: start + k, priv: r.priv, addr: addrFromPriv(want), legacy: false });
    });
  }
  assert.deepEqual(privFromMnemonic(PHRASE), deriveRange(PHRASE, 0, 0, 1)[0].priv);
});

test('batches join seamlessly, as the account scan calls them', () => {
  for (const derive of [deriveRange, deriveRangeLegacy]) {
    const whole = derive(PHRASE, 0, 0, 6).map((r) => r.addr);
    const parts = [...derive(PHRASE, 0, 0, 2), ...derive(PHRASE, 0, 2, 4)].map((r) => r.addr);
    assert.deepEqual(parts, whole);
    assert.equal(new Set(whole).size, 6);
    assert.deepEqual(derive(PHRASE, 0, 7, 0), []);
  }
});

test('legacy scheme hashes the x coordinate at its one non-hardened step', () => {
  const seed = mnemonicToSeedSync(PHRASE);
  // Independent construction: BIP32 up to m/44', the x-only step for 972 by hand, then BIP32
  // hardened steps (identical in both schemes) from that node.
  const m44 = HDKey.fromMasterSeed(seed).derive("m/44'");
  const x = secp256k1.getPublicKey(m44.privateKey, true).subarray(1);
  const I = hmac(sha512, m44.chainCode, Uint8Array.from([...x, 0, 0, 0x03, 0xcc]));
  const k = (BigInt(`0x${hex(I.subarray(0, 32))}`) + BigInt(`0x${hex(m44.privateKey)}`)) % N;
  const n972 = new HDKey({ privateKey: be32(k), chainCode: I.slice(32) });
  const seedCopy = seed.slice();
  for (const [chain, index] of [[0, 0], [0, 1], [1, 5]]) {
    const want = n972.derive(`m/0'/${chain}'/${index}'`).privateKey;
    assert.deepEqual(deriveLegacyPriv(seed, chain, index), want, `${chain}/${index}`);
    // Standard BIP32 on the same path finds other keys: that is why the scheme exists.
    const bip32 = HDKey.fromMasterSeed(seed).derive(`m/44'/972/0'/${chain}'/${index}'`).privateKey;
    assert.notDeepEqual(want, bip32);
  }
  assert.deepEqual(seed, seedCopy, 'seed left untouched');
  const recs = deriveRangeLegacy(PHRASE, 1, 4, 2);
  assert.deepEqual(recs.map((r) => [r.chain, r.index, r.legacy]), [[1, 4, true], [1, 5, true]]);
  assert.deepEqual(recs[1].priv, deriveLegacyPriv(seed, 1, 5));
  assert.equal(recs[1].addr, addrFromPriv(recs[1].priv));
});

test('legacy child step takes an unchecked master key as older wallets did', () => {
  // A master key of n or more is reduced with the tweak, not refused: funds of such phrases
  // live at the keys this gives.
  const chainCode = new Uint8Array(32).fill(3);
  for (const master of [N, N + 5n, 2n ** 256n - 1n, 0n]) {
    const I = hmac(sha512, chainCode, Uint8Array.from([0, ...be32(master), 0x80, 0, 0, 0x2c]));
    const want = (BigInt(`0x${hex(I.subarray(0, 32))}`) + master) % N;
    const [k, c] = legacyChild(be32(master), chainCode, 0x8000002c);
    assert.equal(hex(k), hex(be32(want)), `master ${master}`);
    assert.deepEqual(c, I.slice(32));
  }
});

test('standard and legacy keys at the same chain and index differ', () => {
  for (const chain of [0, 1]) {
    const [s] = deriveRange(PHRASE, chain, 0, 1);
    const [l] = deriveRangeLegacy(PHRASE, chain, 0, 1);
    assert.notDeepEqual(s.priv, l.priv);
    assert.notEqual(s.addr, l.addr);
    assert.deepEqual([s.legacy, l.legacy], [false, true]);
  }
});

test('range arguments are checked before any work', () => {
  for (const args of [[2 ** 31, 0, 1], [0, -1, 1], [0, 0, 1.5], [0, 2 ** 31 - 1, 2], ['0', 0, 1]]) {
    assert.throws(() => deriveRange(PHRASE, ...args), RangeError, String(args));
    assert.throws(() => deriveRangeLegacy(PHRASE, ...args), RangeError, String(args));
  }
  assert.throws(() => deriveRange(PHRASE.split(' ').slice(0, 11).join(' '), 0, 0, 1));
});

test('checkMnemonic answers true or false and never throws', () => {
  const words = PHRASE.split(' ');
  const cases = [
    [PHRASE, true],
    [makeMnemonic(), true],
    [words.slice(0, 11).join(' '), false],
    [[...words.slice(0, 11), 'abandon'].join(' '), false], // known words, wrong checksum
    [[...words.slice(0, 11), 'bitcoinz'].join(' '), false], // a word outside the list
    [`${PHRASE} about`, false],
    ['', false],
    [undefined, false],
    [null, false],
    [12, false],
    [{}, false],
  ];
  for (const [text, want] of cases) assert.equal(checkMnemonic(text), want, String(text));
});

test('looksLikePhrase counts words, valid or not', () => {
  const w = (n) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
  const cases = [
    [w(11), false], [w(12), true], [w(25), true], [` ${w(11)}\n\n`, false],
    [w(12).replaceAll(' ', '\t\n'), true], ['', false], ['   ', false], [null, false],
  ];
  for (const [text, want] of cases) assert.equal(looksLikePhrase(text), want, JSON.stringify(text));
});

test('makeMnemonic gives 12 words only when asked for 12', () => {
  for (const [arg, n] of [[12, 12], [24, 24], [undefined, 24], [15, 24], ['12', 24]]) {
    const p = makeMnemonic(arg);
    assert.equal(p.split(' ').length, n, String(arg));
    assert.equal(p, normMnemonic(p));
    assert.ok(checkMnemonic(p));
  }
  assert.notEqual(makeMnemonic(), makeMnemonic());
});

test('private key validity: 1 to n-1 of 32 bytes', () => {
  const cases = [
    ['zero', new Uint8Array(32), false],
    ['n', be32(N), false],
    ['n + 1', be32(N + 1n), false],
    ['all ones', new Uint8Array(32).fill(0xff), false],
    ['one', be32(1n), true],
    ['n - 1', be32(N - 1n), true],
    ['31 bytes', new Uint8Array(31).fill(1), false],
    ['33 bytes', new Uint8Array(33).fill(1), false],
    ['hex text', '01'.repeat(32), false],
    ['array', Array(32).fill(1), false],
  ];
  for (const [name, bytes, want] of cases) assert.equal(validPriv(bytes), want, name);
  const k = newPrivKey();
  assert.ok(k instanceof Uint8Array && k.length === 32 && validPriv(k));
  assert.notDeepEqual(newPrivKey(), k);
});

test('addresses carry the x-only key', () => {
  const priv = be32(1n);
  // x of the generator point
  assert.equal(hex(xonly(priv)), '79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798');
  const addr = addrFromPriv(priv);
  assert.match(addr, /^ovrel:q[qpzr][qpzry9x8gf2tvdw0s3jn54khce6mua7l]{59}$/);
  assert.deepEqual(decodeAddress(addr), { prefix: 'ovrel', version: 0, payload: xonly(priv) });
});

// Draws the matrix with a quiet zone and reads it back with an independent decoder.
function scan({ count, rows }) {
  const S = 4;
  const Q = 4;
  const W = (count + 2 * Q) * S;
  const data = new Uint8Array(W * W * 3).fill(255);
  for (let y = 0; y < count; y++) {
    for (let x = 0; x < count; x++) {
      if (!rows[y][x]) continue;
      for (let dy = 0; dy < S; dy++) {
        const p = ((y + Q) * S + dy) * W + (x + Q) * S;
        data.fill(0, p * 3, (p + S) * 3);
      }
    }
  }
  return decodeQR({ width: W, height: W, data });
}

test('QR matrix: smallest version, rows of 0/1, and it scans back to the text', () => {
  const addr = deriveRange(PHRASE, 0, 0, 1)[0].addr;
  const cases = [[addr, 'M', 37], [addr, undefined, 37], [addr, 'L', 33], ['hi', 'M', 21], ['x'.repeat(2953), 'L', 177]];
  for (const [text, level, count] of cases) {
    const m = qrMatrix(text, level);
    assert.equal(m.count, count, `${text.length} chars at ${level}`);
    assert.equal(m.rows.length, count);
    for (const row of m.rows) {
      assert.equal(row.length, count);
      assert.ok(row.every((v) => v === 0 || v === 1));
    }
    // finder pattern at the top-left corner: a dark 7-module top edge, then a light separator
    assert.deepEqual(m.rows[0].slice(0, 8), [1, 1, 1, 1, 1, 1, 1, 0]);
    if (count <= 37) assert.equal(scan(m), text);
  }
});

test('QR matrix refuses text that does not fit and unknown levels', () => {
  assert.throws(() => qrMatrix('x'.repeat(2954), 'L'));
  assert.throws(() => qrMatrix('x'.repeat(1274), 'H'));
  assert.throws(() => qrMatrix('abc', 'X'), RangeError);
});
