// The module matrix of a QR code, for the page to draw on a canvas however it likes.
import { encodeQR } from '../../crypto-bundle.js';

const LEVELS = { L: 'low', M: 'medium', Q: 'quartile', H: 'high' };

// Byte mode with each character's low 8 bits, as scanners of addresses expect; UTF-8 would
// change the symbol for any text outside ASCII.
function latin1(text) {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0xff;
  return out;
}

/**
 * {count, rows} of `text` at error-correction level L, M, Q or H: the smallest version that holds
 * it, rows top first, 1 for a dark module. Throws when the text does not fit version 40.
 */
export function qrMatrix(text, level = 'M') {
  if (typeof text !== 'string') throw new TypeError('QR text must be text');
  const ecc = LEVELS[level];
  if (!ecc) throw new RangeError('QR level must be L, M, Q or H');
  // The library always adds a quiet zone; ask for the thinnest and cut it off.
  const raw = encodeQR(text, 'raw', { ecc, encoding: 'byte', textEncoder: latin1, border: 1 });
  const count = raw.length - 2;
  const rows = new Array(count);
  for (let y = 0; y < count; y++) {
    const src = raw[y + 1];
    const row = new Array(count);
    for (let x = 0; x < count; x++) row[x] = src[x + 1] ? 1 : 0;
    rows[y] = row;
  }
  return { count, rows };
}
