// Payments: coin selection, the signing hash, Schnorr signatures and the record the explorer's
// submit endpoint takes. Nodes check every byte of the signing hash, so widths, byte orders and
// field order below are part of the network's consensus, not a choice.
import { blake2b, randomBytes, schnorr } from '../../crypto-bundle.js';
import { decodeAddress, hex, unhex } from './address.js';
import { xonly } from './keys.js';
import { exactInt } from './exact.js';
import { ADDRESS_HRP } from '../constants.js';

import { MATURITY, MAX_INPUTS } from '../constants.js';

export { MATURITY, MAX_INPUTS };
export const DUST_CHANGE = 1000n; // change at or below this goes to the network as fee

const MSG_RECIPIENT = 'Recipient must be a standard ovrel address.';
const MSG_TINY = 'This wallet holds many tiny coins, so this amount cannot fit in one transaction. '
  + 'Consolidate your coins first, or send a smaller amount.';
const MSG_SHORT = 'Insufficient mature balance.';
const MSG_SHORT_FROZEN = 'Insufficient mature balance. Frozen coins are not spent unless you choose them.';
const MSG_NONE_CHOSEN = 'No coins are chosen for this payment.';
const MSG_CHOSEN_GONE = 'A chosen coin is spent or not mature yet. Choose the coins again.';
const MSG_CHOSEN_SHORT = 'The chosen coins do not cover the amount and the fee.';

const U64_MAX = (1n << 64n) - 1n;
const SIGHASH_KEY = new TextEncoder().encode('TransactionSigningHash');
const SIGHASH_ALL = 1;
const NATIVE_SUBNETWORK = new Uint8Array(20);
const ZERO_HASH = new Uint8Array(32);

const keyedHash = (data) => blake2b(data, { dkLen: 32, key: SIGHASH_KEY });

/**
 * An exact unsigned 64-bit integer from a BigInt, a safe integer number or decimal text. Numbers
 * past 2^53 are refused: JSON parsing may already have rounded them, and a rounded amount would
 * sign a transaction the network rejects.
 */
function toU64(v, what) {
  const n = typeof v === 'string' && !/^[0-9]{1,20}$/.test(v) ? null : exactInt(v);
  if (n === null) throw new RangeError(`${what} must be a whole number`);
  if (n < 0n || n > U64_MAX) throw new RangeError(`${what} is out of range`);
  return n;
}

// Little-endian writer for the signing-hash preimages.
class Bytes {
  constructor(size) {
    this.buf = new Uint8Array(size);
    this.view = new DataView(this.buf.buffer);
    this.pos = 0;
  }
  room(n) {
    if (this.pos + n <= this.buf.length) return;
    const next = new Uint8Array(Math.max(this.buf.length * 2, this.pos + n));
    next.set(this.buf);
    this.buf = next;
    this.view = new DataView(next.buffer);
  }
  u8(v) { this.room(1); this.view.setUint8(this.pos, v); this.pos += 1; return this; }
  u16(v) { this.room(2); this.view.setUint16(this.pos, v, true); this.pos += 2; return this; }
  u32(v) { this.room(4); this.view.setUint32(this.pos, v, true); this.pos += 4; return this; }
  u64(v) {
    this.room(8);
    this.view.setBigUint64(this.pos, toU64(v, 'u64 field'), true);
    this.pos += 8;
    return this;
  }
  raw(b) { this.room(b.length); this.buf.set(b, this.pos); this.pos += b.length; return this; }
  varBytes(b) { return this.u64(BigInt(b.length)).raw(b); }
  done() { return this.buf.subarray(0, this.pos); }
}

function outpoint(w, input) {
  return w.raw(unhex(input.prevTxId)).u32(input.prevIndex);
}

/**
 * The four hashes over the whole transaction. They do not depend on the input being signed:
 * compute them once and pass them to `sighash`/`signInput` for every input.
 */
export function txHashes(tx) {
  const prev = new Bytes(36 * tx.inputs.length);
  const seq = new Bytes(8 * tx.inputs.length);
  const ops = new Bytes(tx.inputs.length);
  for (const input of tx.inputs) {
    outpoint(prev, input);
    seq.u64(input.sequence);
    ops.u8(input.sigOpCount);
  }
  const outs = new Bytes(52 * tx.outputs.length);
  for (const o of tx.outputs) outs.u64(o.value).u16(o.scriptVersion).varBytes(o.script);
  return {
    previousOutputs: keyedHash(prev.done()),
    sequences: keyedHash(seq.done()),
    sigOpCounts: keyedHash(ops.done()),
    outputs: keyedHash(outs.done()),
  };
}

/** The bytes whose keyed hash is the signing hash of input `index`. */
export function sighashData(tx, index, hashes = txHashes(tx)) {
  const input = tx.inputs[index];
  if (!input) throw new RangeError('no such input');
  const w = new Bytes(256 + input.prevScript.length)
    .u16(tx.version)
    .raw(hashes.previousOutputs)
    .raw(hashes.sequences)
    .raw(hashes.sigOpCounts);
  outpoint(w, input)
    .u16(input.prevScriptVersion)
    .varBytes(input.prevScript)
    .u64(input.amount)
    .u64(input.sequence)
    .u8(input.sigOpCount)
    .raw(hashes.outputs)
    .u64(tx.lockTime)
    .raw(tx.subnetworkId)
    .u64(tx.gas)
    .raw(ZERO_HASH) // payload hash: native transactions carry no payload
    .u8(SIGHASH_ALL);
  return w.done();
}

/** The 32-byte signing hash of input `index` (all inputs and outputs signed). */
export function sighash(tx, index, hashes = txHashes(tx)) {
  return keyedHash(sighashData(tx, index, hashes));
}

/**
 * The 66-byte signature script of input `index`: push of the Schnorr signature and its type.
 * `auxRand` is BIP340's auxiliary randomness; fresh random bytes unless a caller fixes it to
 * compare two signers byte for byte.
 */
export function signInput(tx, index, priv, hashes = txHashes(tx), auxRand = randomBytes(32)) {
  const sig = schnorr.sign(sighash(tx, index, hashes), priv, auxRand);
  const script = new Uint8Array(66);
  script[0] = 0x41;
  script.set(sig, 1);
  script[65] = SIGHASH_ALL;
  return script;
}

/** Pay-to-public-key script of a 32-byte x-only key. */
export function p2pk(key) {
  if (!(key instanceof Uint8Array) || key.length !== 32) throw new TypeError('p2pk needs a 32-byte key');
  const s = new Uint8Array(34);
  s[0] = 0x20;
  s.set(key, 1);
  s[33] = 0xac;
  return s;
}

function recipientScript(to) {
  const { prefix, version, payload } = decodeAddress(to);
  if (prefix !== ADDRESS_HRP || version !== 0 || payload.length !== 32) throw new Error(MSG_RECIPIENT);
  return p2pk(payload);
}

// Only the fields the builder reads, checked and made exact. The explorer may send numbers or text.
function readCoin(u) {
  const op = u?.outpoint;
  const entry = u?.utxoEntry;
  const spk = entry?.scriptPublicKey;
  const bad = (what) => new Error(`The explorer listed a coin with a bad ${what}.`);
  if (typeof op?.transactionId !== 'string' || !/^[0-9a-fA-F]{64}$/.test(op.transactionId)) {
    throw bad('transaction id');
  }
  if (typeof spk?.scriptPublicKey !== 'string') throw bad('script');
  let index, amount, daa, scriptVersion, script;
  try {
    index = Number(toU64(op.index, 'index'));
    amount = toU64(entry.amount, 'amount');
    daa = toU64(entry.blockDaaScore, 'DAA score');
    scriptVersion = spk.version == null ? 0 : Number(toU64(spk.version, 'script version'));
    script = unhex(spk.scriptPublicKey);
  } catch {
    throw bad('field');
  }
  if (index > 0xffffffff || scriptVersion > 0xffff) throw bad('field');
  return { txId: op.transactionId, index, amount, daa, scriptVersion, script };
}

// A coin listed twice (an explorer glitch) would count twice and make the network reject the
// whole payment; spend each outpoint once, at its first place in the gathering order.
function once(coins) {
  const seen = new Set();
  return coins.filter((c) => {
    const k = `${c.txId.toLowerCase()}:${c.index}`;
    if (seen.has(k)) return false;
    seen.add(k);
    return true;
  });
}

// The coins a payment spends, largest first, and what comes back: the one
// selection that both the review and the signer use. Coins the user chose are spent exactly as
// chosen, and no others; frozen coins are never picked by the walk.
function select({ coins, amount, fee, maxInputs, tinyMessage, chosen, frozen }) {
  const need = amount + fee;
  if (chosen) return spendChosen(coins, chosen, need, maxInputs);
  // Stable sort: coins of equal value keep their gathering order.
  const free = frozen ? coins.filter((c) => !frozen.has(coinRef(c))) : coins;
  free.sort((a, b) => (a.amount > b.amount ? -1 : a.amount < b.amount ? 1 : 0));
  const picked = [];
  let sum = 0n;
  for (const c of free) {
    if (picked.length >= maxInputs) break;
    picked.push(c);
    sum += c.amount;
    if (sum >= need) break;
  }
  if (sum < need || picked.length === 0) {
    if (picked.length >= maxInputs && tinyMessage) throw new Error(tinyMessage);
    throw new Error(free.length < coins.length ? MSG_SHORT_FROZEN : MSG_SHORT);
  }
  return { picked, change: sum - need };
}

/** The reference of a coin: its transaction id in lower case, ":", its index. */
const coinRef = (c) => `${c.txId.toLowerCase()}:${c.index}`;

// The user's own choice of coins, in the order chosen; each must be listed and mature.
function spendChosen(coins, chosen, need, maxInputs) {
  const byRef = new Map(coins.map((c) => [coinRef(c), c]));
  const refs = [...new Set(chosen.map((r) => String(r).toLowerCase()))];
  if (refs.length === 0) throw new Error(MSG_NONE_CHOSEN);
  if (refs.length > maxInputs) throw new Error(`Choose at most ${maxInputs} coins for one payment.`);
  const picked = [];
  let sum = 0n;
  for (const r of refs) {
    const c = byRef.get(r);
    if (!c) throw new Error(MSG_CHOSEN_GONE);
    picked.push(c);
    sum += c.amount;
  }
  if (sum < need) throw new Error(MSG_CHOSEN_SHORT);
  return { picked, change: sum - need };
}

function build(plan, { auxRand, onSign } = {}) {
  const { toScript, amount, fee, changeScript } = plan;
  const { picked, change } = select(plan);
  const outputs = [{ value: amount, scriptVersion: 0, script: toScript }];
  if (change > DUST_CHANGE) outputs.push({ value: change, scriptVersion: 0, script: changeScript });
  const tx = {
    version: 0,
    inputs: picked.map((c) => ({
      prevTxId: c.txId,
      prevIndex: c.index,
      sequence: 0n,
      sigOpCount: 1,
      amount: c.amount,
      prevScriptVersion: c.scriptVersion,
      prevScript: c.script,
    })),
    outputs,
    lockTime: 0n,
    subnetworkId: NATIVE_SUBNETWORK,
    gas: 0n,
  };
  const hashes = txHashes(tx);
  const inputs = [];
  for (let i = 0; i < picked.length; i++) {
    const c = picked[i];
    inputs.push({
      previousOutpoint: { transactionId: c.txId, index: c.index },
      signatureScript: hex(signInput(tx, i, c.priv, hashes, auxRand ?? randomBytes(32))),
      sequence: 0,
      sigOpCount: 1,
    });
    if (onSign) onSign(i + 1, picked.length);
  }
  const submit = {
    transaction: {
      version: 0,
      inputs,
      outputs: outputs.map((o) => ({
        amount: o.value,
        scriptPublicKey: { version: 0, scriptPublicKey: hex(o.script) },
      })),
      lockTime: 0,
      subnetworkId: hex(NATIVE_SUBNETWORK),
    },
    allowOrphan: false,
  };
  return { submit, change, fee };
}

function readAmounts(amountVelk, feeVelk, daaScore) {
  const amount = toU64(amountVelk, 'amount');
  if (amount === 0n) throw new Error('Amount must be at least 1 velk.');
  return { amount, fee: toU64(feeVelk, 'fee'), daa: toU64(daaScore, 'DAA score') };
}

// The user's say in the selection: `chosen`, the coins to spend (references "txid:index"), or
// `frozen`, coins the automatic selection leaves alone. Neither given: the walk as it always was.
function readChoice({ chosen, frozen } = {}) {
  const refs = (list, what) => {
    if (list == null) return null;
    if (!Array.isArray(list) || !list.every((r) => typeof r === 'string')) throw new TypeError(`${what} must be a list of coin references`);
    return list.map((r) => r.toLowerCase());
  };
  const c = refs(chosen, 'chosen');
  const f = refs(frozen, 'frozen');
  return { chosen: c, frozen: f && f.length > 0 ? new Set(f) : null };
}

const mature = (daa) => (c) => daa - c.daa > MATURITY;

// The mature coins of many addresses, each with its own address's key, and the payment's terms.
function planHD(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore, choice = {}) {
  if (!(keyByAddr instanceof Map) || !(utxosByAddr instanceof Map)) {
    throw new TypeError('keyByAddr and utxosByAddr must be Maps');
  }
  const toScript = recipientScript(toAddr);
  const { amount, fee, daa } = readAmounts(amountVelk, feeVelk, daaScore);
  // Change must come back to a key this wallet holds, or it is lost.
  const changeKey = keyByAddr.get(changeAddr);
  if (!changeKey) throw new Error('The change address is not one of this wallet\'s addresses.');
  const coins = [];
  for (const [addr, list] of utxosByAddr) {
    if (!Array.isArray(list) || list.length === 0) continue;
    const priv = keyByAddr.get(addr);
    if (!priv) throw new Error(`No key for the coins of ${addr}.`);
    for (const u of list) coins.push({ ...readCoin(u), priv, addr });
  }
  return {
    ...readChoice(choice),
    coins: once(coins).filter(mature(daa)),
    toScript,
    amount,
    fee,
    changeScript: p2pk(xonly(changeKey)),
    maxInputs: MAX_INPUTS,
    tinyMessage: MSG_TINY,
  };
}

/**
 * A signed payment from the coins of many addresses (Maps in insertion order), each input
 * signed with its own address's key. Returns {submit, change, fee}. `options.onSign(done, total)`
 * hears of every signed input; `options.auxRand` fixes the signatures' auxiliary randomness.
 * `options.chosen` (coin references "txid:index") spends exactly those coins; `options.frozen`
 * keeps the listed coins out of the automatic selection.
 */
export function buildSendTxHD(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore, options = {}) {
  const { chosen, frozen, ...signing } = options;
  return build(planHD(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore, { chosen, frozen }),
    signing);
}

/**
 * What `buildSendTxHD` with the same arguments would spend, without signing anything:
 * {amount, fee, inputs, change}, where `change` is the change output (0n when the rest is
 * dust and goes to the network) and `fee` all that the network gets. `choice` is
 * {chosen, frozen} as `buildSendTxHD` takes in its options; with chosen coins the answer
 * lists them as `coins` ({ref, amount, addr}).
 */
export function planSendHD(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore, choice = {}) {
  const plan = planHD(keyByAddr, changeAddr, toAddr, amountVelk, feeVelk, utxosByAddr, daaScore, choice);
  const { picked, change } = select(plan);
  const kept = change > DUST_CHANGE ? change : 0n;
  // The coins themselves only when the user chose them: the review lists what was chosen.
  const coins = plan.chosen ? picked.map((c) => ({ ref: coinRef(c), amount: c.amount, addr: c.addr })) : undefined;
  return { amount: plan.amount, fee: plan.fee + change - kept, inputs: picked.length, change: kept, ...(coins ? { coins } : {}) };
}

/** The single-key form: one key signs every input and takes the change; no input limit. */
export function buildSendTx(priv, toAddr, amountVelk, feeVelk, utxos, daaScore) {
  const toScript = recipientScript(toAddr);
  const { amount, fee, daa } = readAmounts(amountVelk, feeVelk, daaScore);
  const coins = (utxos ?? []).map((u) => ({ ...readCoin(u), priv }));
  return build({
    coins: once(coins).filter(mature(daa)),
    toScript,
    amount,
    fee,
    changeScript: p2pk(xonly(priv)),
    maxInputs: Infinity,
    tinyMessage: null,
  });
}
