// The cryptography the page needs, bundled into one ES module (ui/crypto-bundle.js) so that the
// page, the app and Node load the same code without a package resolver.
export { blake2b } from '@noble/hashes/blake2.js';
export { sha512 } from '@noble/hashes/sha2.js';
export { hmac } from '@noble/hashes/hmac.js';
export { randomBytes } from '@noble/hashes/utils.js';
export { secp256k1, schnorr } from '@noble/curves/secp256k1.js';
export { HDKey } from '@scure/bip32';
export { generateMnemonic, validateMnemonic, mnemonicToSeedSync } from '@scure/bip39';
export { wordlist } from '@scure/bip39/wordlists/english.js';
export { encodeQR } from 'qr';
