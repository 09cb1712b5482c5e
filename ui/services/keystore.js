// The wallet's secret at rest: one record in local storage, encrypted with a
// key stretched from the user's password. Other wallets and later versions of
// this app read the same record, so its layout never changes: members in the
// order v, type, salt, iv, ct, addr; lower-case hex; PBKDF2-SHA-256 with
// 210000 iterations; AES-256-GCM with the tag at the end of `ct`.

import { hex, unhex } from '../core/wallet/address.js';
import { KS } from './storage-keys.js';
import { dropItemSettled, storeItemSettled } from './stored.js';

/** Why a create or import stored nothing: the write did not stick. */
export const WALLET_NOT_SAVED =
  'The wallet could not be saved on this device (the disk may be full). Nothing was stored.';

/** A keystore write that did not stick; its message is WALLET_NOT_SAVED. */
export class WalletNotSaved extends Error {
  constructor() {
    super(WALLET_NOT_SAVED);
    this.name = 'WalletNotSaved';
  }
}

export const KDF_ITERATIONS = 210000;
const SALT_BYTES = 16;
const IV_BYTES = 12;
const TYPES = ['hd', 'key'];

const utf8 = new TextEncoder();

function storage() {
  const s = globalThis.localStorage;
  if (!s) throw new Error('This browser offers no local storage for the wallet.');
  return s;
}

function subtle() {
  const s = globalThis.crypto?.subtle;
  // Web Crypto exists only in secure contexts (the app's own origin, https, loopback).
  if (!s) throw new Error('This page cannot encrypt here: open it over https or in the desktop app.');
  return s;
}

async function aesKey(password, salt) {
  const pw = utf8.encode(password);
  try {
    const base = await subtle().importKey('raw', pw, 'PBKDF2', false, ['deriveKey']);
    return await subtle().deriveKey(
      { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: KDF_ITERATIONS },
      base,
      { name: 'AES-GCM', length: 256 },
      false,
      ['encrypt', 'decrypt'],
    );
  } finally {
    pw.fill(0);
  }
}

/**
 * The record text for a secret, without storing it. Separate from the write
 * so a caller can store it and open the account in one step, with no other
 * flow slipping in between.
 */
export async function sealKeystore(type, secret, addr, password) {
  if (!TYPES.includes(type)) throw new TypeError('keystore type must be "hd" or "key"');
  if (!(secret instanceof Uint8Array) || secret.length === 0) throw new TypeError('secret must be non-empty bytes');
  if (type === 'key' && secret.length !== 32) throw new TypeError('a raw key is 32 bytes');
  if (typeof addr !== 'string' || addr === '') throw new TypeError('address must be text');
  if (typeof password !== 'string') throw new TypeError('password must be text');
  const salt = globalThis.crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const key = await aesKey(password, salt);
  const ct = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, secret));
  return JSON.stringify({ v: 2, type, salt: hex(salt), iv: hex(iv), ct: hex(ct), addr });
}

/**
 * Stores a sealed record, replacing any keystore on this device, and reads it back while the
 * webview settles it: fails with WalletNotSaved unless the storage still holds exactly this record. A full disk may make the
 * write throw or make it vanish without a word; a wallet that only seems stored is lost at the
 * next start, with whatever was paid to it.
 */
export async function writeKeystore(recordText) {
  if (!(await storeItemSettled(KS, recordText, storage()))) throw new WalletNotSaved();
}

/** Encrypts and stores the secret (UTF-8 of a phrase, or 32 key bytes). */
export async function saveKeystore(type, secret, addr, password) {
  await writeKeystore(await sealKeystore(type, secret, addr, password));
}

const HEX = /^(?:[0-9a-fA-F]{2})+$/;

function field(rec, name, bytes) {
  const v = rec?.[name];
  if (typeof v !== 'string' || !HEX.test(v) || (bytes && v.length !== 2 * bytes)) {
    throw new Error('The stored wallet is damaged.');
  }
  return unhex(v);
}

/**
 * The stored secret: {type: "hd", mnemonic} or {type: "key", priv}. Fails
 * when nothing is stored, the record is unreadable, or the password is wrong
 * (a wrong password and an altered record cannot be told apart). Never
 * changes the record.
 */
export async function loadKeystore(password) {
  if (typeof password !== 'string') throw new TypeError('password must be text');
  const text = storage().getItem(KS);
  if (!text) throw new Error('No wallet is stored on this device.');
  const rec = JSON.parse(text);
  const salt = field(rec, 'salt', SALT_BYTES);
  const iv = field(rec, 'iv', IV_BYTES);
  const ct = field(rec, 'ct');
  const key = await aesKey(password, salt);
  let plain;
  try {
    plain = new Uint8Array(await subtle().decrypt({ name: 'AES-GCM', iv, tagLength: 128 }, key, ct));
  } catch {
    throw new Error('Wrong password.');
  }
  if (rec.type === 'hd') {
    const mnemonic = new TextDecoder().decode(plain);
    plain.fill(0);
    return { type: 'hd', mnemonic };
  }
  if (plain.length !== 32) {
    plain.fill(0);
    throw new Error('The stored wallet is damaged.');
  }
  return { type: 'key', priv: plain };
}

function readRaw() {
  try {
    return globalThis.localStorage?.getItem(KS) ?? null;
  } catch {
    return null;
  }
}

export function hasKeystore() {
  return Boolean(readRaw());
}

/** The stored wallet's main address, or null when there is none to read. */
export function keystoreAddr() {
  const text = readRaw();
  if (!text) return null;
  try {
    const addr = JSON.parse(text)?.addr;
    return typeof addr === 'string' ? addr : null;
  } catch {
    return null;
  }
}

export const WALLET_NOT_REMOVED =
  'The wallet could not be removed from this device (the disk may be full); it is still stored.';

/**
 * Only the switch-wallet action forgets the stored wallet. Read back like a write: fails with
 * WALLET_NOT_REMOVED when the record is still there, so no one is told it went while it would
 * come back at the next start.
 */
export async function removeKeystore() {
  if (!(await dropItemSettled(KS, storage()))) throw new Error(WALLET_NOT_REMOVED);
}
