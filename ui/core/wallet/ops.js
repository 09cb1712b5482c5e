// The wallet operations the page may ask for, in one table that the wallet worker and the
// page's own fallback both run, so the two can never disagree on what an operation does.
// Messages:
//   { op: 'derive', legacy, phrase, chain, start, count }  → key records
//   { op: 'sign', args, auxRand, choice }                  → { submit, change, fee }
//                             (choice: { chosen, frozen } coin references, or none)
//   { op: 'ping' }                                          → true
//   { op: 'warm' }        loads the core and fills the curve's tables → true
//   { op: 'call', fn, args }  one of the core's small functions in CALLS → its value
//                             (planSendHD: what a payment would spend, for its review)

// What the page asks of the core besides scans and payments; with these, the page opens,
// creates, imports and unlocks a phrase wallet without ever loading the cryptography itself.
export const CALLS = Object.freeze([
  'addrFromPriv', 'checkMnemonic', 'looksLikePhrase', 'makeMnemonic', 'planSendHD', 'privFromMnemonic', 'qrMatrix',
]);

const ONE = Uint8Array.from({ length: 32 }, (_, i) => (i === 31 ? 1 : 0));

/** The operations over a loaded wallet core `m`; `sign` reports each signed input to `onProgress`. */
export function walletOps(m) {
  return {
    ping: () => true,
    // The first point multiplication builds the generator's tables; doing it while the password
    // is stretched takes that off the first batch of an unlock.
    warm: () => m.addrFromPriv(ONE) !== '',
    derive: ({ legacy, phrase, chain, start, count }) =>
      (legacy ? m.deriveRangeLegacy : m.deriveRange)(phrase, chain, start, count),
    call: ({ fn, args }) => {
      if (typeof fn !== 'string' || !CALLS.includes(fn)) throw new Error(`unknown wallet function: ${fn}`);
      return m[fn](...args);
    },
    sign: ({ args, auxRand, choice }, onProgress) => m.buildSendTxHD(...args, { ...choice, auxRand, onSign: onProgress }),
  };
}

/** Runs `message` with `ops`; an operation the table does not hold is refused, never guessed. */
export function runOp(ops, message, onProgress) {
  const op = message?.op;
  if (typeof op !== 'string' || !Object.hasOwn(ops, op)) throw new Error(`unknown wallet operation: ${op}`);
  return ops[op](message, onProgress);
}
