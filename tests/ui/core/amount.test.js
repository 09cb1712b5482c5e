// Typed OVL to velk: exactly what was written or a reason, never a rounded or
// guessed figure; and velk back to the text "Send max" writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  AMOUNT_COMMA, AMOUNT_DECIMALS, AMOUNT_EMPTY, AMOUNT_EXPONENT, AMOUNT_MALFORMED, AMOUNT_NOT_ABOVE_ZERO, AMOUNT_SIGN,
  AMOUNT_TOO_LARGE, ovlText, parseOvl, readAmount,
} from '../../../ui/core/amount.js';

test('plain decimals become velk digit by digit', () => {
  const cases = [
    ['1', 100000000n],
    ['0.1', 10000000n],
    // 0.29 * 1e8 is 28999999.999999996 in floating point.
    ['0.29', 29000000n],
    ['1.15', 115000000n],
    ['0.00000001', 1n],
    ['  12.5  ', 1250000000n],
    ['.5', 50000000n],
    ['5.', 500000000n],
    ['007.25', 725000000n],
    ['1.12345678', 112345678n],
    ['92233720368.54775807', 9223372036854775807n],
    ['184467440737.09551615', 18446744073709551615n],
  ];
  for (const [text, velk] of cases) {
    assert.deepEqual(readAmount(text), { velk }, text);
    assert.equal(parseOvl(text), velk, text);
  }
});

test('every refused amount says what is wrong with it', () => {
  const cases = [
    ['', AMOUNT_EMPTY], ['   ', AMOUNT_EMPTY], [null, AMOUNT_EMPTY], [undefined, AMOUNT_EMPTY], [5, AMOUNT_EMPTY],
    ['0', AMOUNT_NOT_ABOVE_ZERO], ['0.0', AMOUNT_NOT_ABOVE_ZERO], ['0.00000000', AMOUNT_NOT_ABOVE_ZERO],
    ['-1', AMOUNT_NOT_ABOVE_ZERO], ['-0.5', AMOUNT_NOT_ABOVE_ZERO],
    // Once rounded up to 1.12345679 and 2 velk: more than was typed would have left the wallet.
    ['1.123456789', AMOUNT_DECIMALS], ['0.000000015', AMOUNT_DECIMALS], ['0.000000001', AMOUNT_DECIMALS],
    // Once read as 1000 OVL.
    ['1e3', AMOUNT_EXPONENT], ['1.5E2', AMOUNT_EXPONENT], ['1e-8', AMOUNT_EXPONENT], ['2e', AMOUNT_EXPONENT],
    ['+3', AMOUNT_SIGN],
    ['1,5', AMOUNT_COMMA],
    ['.', AMOUNT_MALFORMED], ['1.2.3', AMOUNT_MALFORMED], ['1.5 OVL', AMOUNT_MALFORMED], ['0x10', AMOUNT_MALFORMED],
    ['Infinity', AMOUNT_MALFORMED], ['NaN', AMOUNT_MALFORMED], ['1 000', AMOUNT_MALFORMED], ['1,000.5', AMOUNT_MALFORMED],
    ['e5', AMOUNT_MALFORMED], ['١', AMOUNT_MALFORMED], ['１', AMOUNT_MALFORMED],
    ['184467440737.09551616', AMOUNT_TOO_LARGE], ['99999999999999999999', AMOUNT_TOO_LARGE],
  ];
  for (const [text, error] of cases) {
    assert.deepEqual(readAmount(text), { error }, String(text));
    assert.equal(parseOvl(text), null, String(text));
  }
  // No message names a unit the user never sees.
  for (const [, error] of cases) assert.doesNotMatch(error, /velk/i);
});

test('velk as plain OVL text', () => {
  const cases = [
    [0n, '0'], [1n, '0.00000001'], [20000n, '0.0002'], [100000000n, '1'], [150000000n, '1.5'],
    [123456789n, '1.23456789'], [18446744073709551615n, '184467440737.09551615'], [-150000000n, '-1.5'],
  ];
  for (const [velk, text] of cases) {
    assert.equal(ovlText(velk), text);
    if (velk > 0n) assert.equal(parseOvl(text), velk, 'round trip');
  }
  assert.throws(() => ovlText(1.5), TypeError);
});
