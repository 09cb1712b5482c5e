// The wallet core's long computations, run in a Web Worker so the page keeps answering clicks
// while a scan derives keys and a payment signs hundreds of inputs. Messages in:
//   { id, op: 'derive', legacy, phrase, chain, start, count }  → key records
//   { id, op: 'sign', args, auxRand }                          → { submit, change, fee }
//   { id, op: 'ping' }                                          → true
//   { id, op: 'warm' }        loads the core and fills the curve's tables → true
//   { id, op: 'call', fn, args }  one of the core's small functions in CALLS → its value
//                                 (planSendHD: what a payment would spend, for its review)
// Messages out: { id, progress: [done, total] } while signing, then { id, value } or
// { id, error } with the core's own message, which the page shows to the user.
import {
  addrFromPriv, buildSendTxHD, checkMnemonic, deriveRange, deriveRangeLegacy, looksLikePhrase, makeMnemonic,
  planSendHD, privFromMnemonic, qrMatrix,
} from '../wallet.js';

// What the page asks of the core besides scans and payments; with these here, the page opens,
// creates, imports and unlocks a phrase wallet without ever loading the cryptography itself.
const CALLS = { addrFromPriv, checkMnemonic, looksLikePhrase, makeMnemonic, planSendHD, privFromMnemonic, qrMatrix };

const ONE = Uint8Array.from({ length: 32 }, (_, i) => (i === 31 ? 1 : 0));

const OPS = {
  ping: () => true,
  // The first point multiplication builds the generator's tables; doing it while the password
  // is stretched takes that off the first batch of an unlock.
  warm: () => addrFromPriv(ONE) !== '',
  derive: ({ legacy, phrase, chain, start, count }) =>
    (legacy ? deriveRangeLegacy : deriveRange)(phrase, chain, start, count),
  call: ({ fn, args }) => {
    if (!Object.hasOwn(CALLS, fn)) throw new Error(`unknown wallet function: ${fn}`);
    return CALLS[fn](...args);
  },
  sign: ({ id, args, auxRand }) => buildSendTxHD(...args, {
    auxRand,
    onSign: (done, total) => self.postMessage({ id, progress: [done, total] }),
  }),
};

self.addEventListener('message', ({ data }) => {
  const { id, op } = data ?? {};
  try {
    if (!Object.hasOwn(OPS, op)) throw new Error(`unknown wallet operation: ${op}`);
    self.postMessage({ id, value: OPS[op](data) });
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
});
