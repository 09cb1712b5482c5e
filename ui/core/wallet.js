// The wallet core: pure functions over bytes, BigInts and text. No DOM, no network, no storage,
// so the page, the app and Node's test runner all load the same code.
export { encodeAddress, decodeAddress, hex, unhex } from './wallet/address.js';
export {
  makeMnemonic, checkMnemonic, looksLikePhrase, normMnemonic, privFromMnemonic,
  deriveRange, deriveRangeLegacy, deriveLegacyPriv, xonly, addrFromPriv, validPriv, newPrivKey,
} from './wallet/keys.js';
export { qrMatrix } from './wallet/qr.js';
export {
  buildSendTxHD, buildSendTx, planSendHD, sighash, sighashData, txHashes, signInput, p2pk, MAX_INPUTS,
} from './wallet/tx.js';
export { bjson, exactInt } from './wallet/exact.js';
