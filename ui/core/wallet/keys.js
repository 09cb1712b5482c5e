// Keys of a wallet: recovery phrases, the two derivation schemes, raw keys and their addresses.
import {
  HDKey, generateMnemonic, validateMnemonic, mnemonicToSeedSync, wordlist,
  hmac, sha512, randomBytes, secp256k1, schnorr,
} from '../../crypto-bundle.js';
import { encodeAddress } from './address.js';
import { ADDRESS_HRP } from '../constants.js';

const N = secp256k1.Point.Fn.ORDER;
const HARDENED = 0x80000000;
const ACCOUNT_PATH = "m/44'/111111'/0'";
const ENC = new TextEncoder();
const BITCOIN_SEED = ENC.encode('Bitcoin seed');

function assertIndex(v, name) {
  if (!Number.isInteger(v) || v < 0 || v >= HARDENED) {
    throw new RangeError(`${name} must be an integer 0..2^31-1`);
  }
}

function assertRange(chain, start, count) {
  assertIndex(chain, 'chain');
  assertIndex(start, 'start');
  if (!Number.isInteger(count) || count < 0 || start + count > HARDENED) {
    throw new RangeError('count must be a whole number within the chain');
  }
}

function bytesToBig(b) {
  let n = 0n;
  for (let i = 0; i < b.length; i++) n = (n << 8n) | BigInt(b[i]);
  return n;
}

function bigTo32(n) {
  const out = new Uint8Array(32);
  for (let i = 31; i >= 0; i--) {
    out[i] = Number(n & 0xffn);
    n >>= 8n;
  }
  return out;
}

/** Trimmed, lower-cased, every run of white space made one blank. */
export function normMnemonic(text) {
  return String(text).trim().toLowerCase().replace(/\s+/g, ' ');
}

/** A new English phrase: 12 words when asked for 12, otherwise 24. */
export function makeMnemonic(words = 24) {
  return generateMnemonic(wordlist, words === 12 ? 128 : 256);
}

/** Whether the text is a valid English BIP39 phrase once normalised. Never throws. */
export function checkMnemonic(text) {
  if (typeof text !== 'string') return false;
  try {
    return validateMnemonic(normMnemonic(text), wordlist);
  } catch {
    return false;
  }
}

/** Whether the text has the shape of a phrase (12 words or more), valid or not. */
export function looksLikePhrase(text) {
  if (typeof text !== 'string') return false;
  const s = normMnemonic(text);
  return s !== '' && s.split(' ').length >= 12;
}

function seedOf(phrase) {
  if (typeof phrase !== 'string') throw new TypeError('phrase must be text');
  return mnemonicToSeedSync(normMnemonic(phrase));
}

/** Private key of the standard scheme, receive chain, index 0. */
export function privFromMnemonic(phrase) {
  const node = HDKey.fromMasterSeed(seedOf(phrase)).derive(ACCOUNT_PATH).deriveChild(0).deriveChild(0);
  return node.privateKey.slice();
}

/** Key records of the standard scheme (m/44'/111111'/0'/chain/index). */
export function deriveRange(phrase, chain, start, count) {
  assertRange(chain, start, count);
  const chainNode = HDKey.fromMasterSeed(seedOf(phrase)).derive(ACCOUNT_PATH).deriveChild(chain);
  const out = [];
  for (let i = start; i < start + count; i++) {
    const priv = chainNode.deriveChild(i).privateKey.slice();
    out.push({ chain, index: i, priv, addr: addrFromPriv(priv), legacy: false });
  }
  return out;
}

// Older web and mobile wallets hashed the 32-byte x coordinate instead of the 33-byte compressed
// key in non-hardened steps, and never checked the master key. Their users' funds sit at the keys
// this produces, so it must stay exactly as they did it.
export function legacyChild(key, chainCode, index) {
  const data = new Uint8Array(index >= HARDENED ? 37 : 36);
  if (index >= HARDENED) data.set(key, 1);
  else data.set(secp256k1.getPublicKey(key, true).subarray(1), 0);
  const k = bytesToBig(key);
  for (let i = index; ; i++) {
    new DataView(data.buffer).setUint32(data.length - 4, i >>> 0, false);
    const I = hmac(sha512, chainCode, data);
    const il = bytesToBig(I.subarray(0, 32));
    if (il >= N) continue;
    const child = (il + k) % N;
    if (child === 0n) continue;
    return [bigTo32(child), I.slice(32)];
  }
}

/** Private key of the legacy scheme, m/44'/972/0'/chain'/index', from a 64-byte seed. */
export function deriveLegacyPriv(seed, chain, index) {
  if (!(seed instanceof Uint8Array)) throw new TypeError('seed must be a Uint8Array');
  assertIndex(chain, 'chain');
  assertIndex(index, 'index');
  const I = hmac(sha512, BITCOIN_SEED, seed);
  let node = [I.slice(0, 32), I.slice(32)];
  for (const step of [HARDENED + 44, 972, HARDENED, HARDENED + chain, HARDENED + index]) {
    node = legacyChild(node[0], node[1], step);
  }
  return node[0];
}

/** Key records of the legacy scheme. */
export function deriveRangeLegacy(phrase, chain, start, count) {
  assertRange(chain, start, count);
  const seed = seedOf(phrase);
  const out = [];
  for (let i = start; i < start + count; i++) {
    const priv = deriveLegacyPriv(seed, chain, i);
    out.push({ chain, index: i, priv, addr: addrFromPriv(priv), legacy: true });
  }
  return out;
}

/** BIP340 x-only public key. */
export function xonly(priv) {
  return schnorr.getPublicKey(priv);
}

/** The wallet's address of a private key. */
export function addrFromPriv(priv) {
  return encodeAddress(ADDRESS_HRP, xonly(priv), 0);
}

/** Whether the bytes are a usable private key (32 bytes, 1..n-1). Never throws. */
export function validPriv(bytes) {
  if (!(bytes instanceof Uint8Array) || bytes.length !== 32) return false;
  try {
    schnorr.getPublicKey(bytes);
    return true;
  } catch {
    return false;
  }
}

/** A fresh random private key. */
export function newPrivKey() {
  for (;;) {
    const k = randomBytes(32);
    if (validPriv(k)) return k;
  }
}
