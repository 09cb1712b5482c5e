// Address codec: CashAddr's 5-bit packing and 40-bit BCH checksum under the coin's own prefix,
// plus the two byte/hex helpers every wallet module uses.

const CH = 'qpzry9x8gf2tvdw0s3jn54khce6mua7l';
const CH_POS = (() => {
  const t = new Int8Array(128).fill(-1);
  for (let i = 0; i < CH.length; i++) t[CH.charCodeAt(i)] = i;
  return t;
})();

// The 40-bit generator values, split so the checksum runs on 32-bit integer ops.
export const GEN = [0x98f2bc8e61n, 0x79b76d99e2n, 0xf33e5fb3c4n, 0xae2eabe2a8n, 0x1e4f43e470n];
const GEN_HI = GEN.map((g) => Number(g >> 32n));
const GEN_LO = GEN.map((g) => Number(g & 0xffffffffn));

/** Checksum remainder over 5-bit values, as a BigInt (40 bits). */
export function polyMod(values) {
  let hi = 0; // bits 32..39
  let lo = 1; // bits 0..31
  for (const x of values) {
    const t = hi >>> 3; // top 5 of 40 bits
    hi = ((hi & 0x07) << 5) | (lo >>> 27);
    lo = ((lo << 5) ^ x) >>> 0;
    for (let i = 0; i < 5; i++) {
      if ((t >>> i) & 1) {
        hi ^= GEN_HI[i];
        lo = (lo ^ GEN_LO[i]) >>> 0;
      }
    }
  }
  return ((BigInt(hi) << 32n) | BigInt(lo)) ^ 1n;
}

function pfx5(prefix) {
  const out = new Array(prefix.length);
  for (let i = 0; i < prefix.length; i++) out[i] = prefix.charCodeAt(i) & 31;
  return out;
}

/** Regroups values of `from` bits into values of `to` bits, most significant bit first. */
export function convb(values, from, to, pad) {
  const out = [];
  const maxv = (1 << to) - 1;
  let acc = 0;
  let bits = 0;
  for (const v of values) {
    acc = ((acc << from) | v) & 0xffffff; // only the unread low bits matter; keeps acc small
    bits += from;
    while (bits >= to) {
      bits -= to;
      out.push((acc >>> bits) & maxv);
    }
  }
  // Leftover bits are dropped unchecked when not padding: decoders of older wallets accept them.
  if (pad && bits > 0) out.push((acc << (to - bits)) & maxv);
  return out;
}

/** Whether the 5-bit data values, checksum included, hold a valid checksum for `prefix`. */
export function bverify(prefix, data) {
  return polyMod([...pfx5(prefix), 0, ...data]) === 0n;
}

function cksum(prefix, data) {
  const pm = polyMod([...pfx5(prefix), 0, ...data, 0, 0, 0, 0, 0, 0, 0, 0]);
  const out = new Array(8);
  for (let i = 0; i < 8; i++) out[i] = Number((pm >> BigInt(5 * (7 - i))) & 31n);
  return out;
}

/** Address text of a version byte and payload under `prefix` (kept as given, not lower-cased). */
export function encodeAddress(prefix, payload, version) {
  if (typeof prefix !== 'string') throw new TypeError('prefix must be text');
  if (!(payload instanceof Uint8Array)) throw new TypeError('payload must be a Uint8Array');
  if (!Number.isInteger(version) || version < 0 || version > 255) {
    throw new RangeError('version must be an integer 0..255');
  }
  const bytes = new Array(payload.length + 1);
  bytes[0] = version;
  for (let i = 0; i < payload.length; i++) bytes[i + 1] = payload[i];
  const data = convb(bytes, 8, 5, true);
  let s = prefix + ':';
  for (const v of data) s += CH[v];
  for (const v of cksum(prefix, data)) s += CH[v];
  return s;
}

/**
 * Splits an address into {prefix, version, payload}. Accepts any case and any prefix; checking
 * that it is one of ours is the caller's business.
 */
export function decodeAddress(text) {
  if (typeof text !== 'string') throw new TypeError('address must be text');
  const s = text.toLowerCase();
  const colon = s.lastIndexOf(':');
  if (colon <= 0) throw new Error('no prefix');
  const prefix = s.slice(0, colon);
  const data = new Array(s.length - colon - 1);
  for (let i = colon + 1; i < s.length; i++) {
    const c = s.charCodeAt(i);
    const v = c < 128 ? CH_POS[c] : -1;
    if (v < 0) throw new Error('bad char');
    data[i - colon - 1] = v;
  }
  // Fewer than 8 characters cannot hold a checksum at all.
  if (data.length < 8 || !bverify(prefix, data)) {
    throw new Error('checksum failed');
  }
  const bytes = convb(data.slice(0, -8), 5, 8, false);
  return { prefix, version: bytes[0], payload: Uint8Array.from(bytes.slice(1)) };
}

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

/** Lower-case hex of bytes. */
export function hex(bytes) {
  if (!(bytes instanceof Uint8Array)) throw new TypeError('hex expects a Uint8Array');
  let s = '';
  for (let i = 0; i < bytes.length; i++) s += HEX[bytes[i]];
  return s;
}

/** Bytes of hex text, either case. Odd length or a non-hex digit is refused, never guessed at. */
export function unhex(text) {
  if (typeof text !== 'string' || text.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(text)) {
    throw new Error('bad hex');
  }
  const out = new Uint8Array(text.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(text.substr(i * 2, 2), 16);
  return out;
}
