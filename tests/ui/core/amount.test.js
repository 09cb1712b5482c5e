// Typed OVL to velk, exactly where a float would round wrong, and velk back
// to the text "Send max" writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseOvl, ovlText } from '../../../ui/core/amount.js';

test('plain decimals become velk digit by digit', () => {
  const cases = [
    ['1', 100000000n],
    ['0.1', 10000000n],
    // 0.29 * 1e8 is 28999999.999999996 in floating point.
    ['0.29', 29000000n],
    ['1.15', 115000000n],
    ['0.00000001', 1n],
    ['  12.5  ', 1250000000n],
    ['+3', 300000000n],
    ['.5', 50000000n],
    ['5.', 500000000n],
    ['007.25', 725000000n],
    ['92233720368.54775807', 9223372036854775807n],
    ['184467440737.09551616', 18446744073709551616n],
    // Beyond 8 fraction digits: nearest velk, half up, still without a float.
    ['0.000000015', 2n],
    ['0.000000014999', 1n],
    ['1.999999995', 200000000n],
    // Above zero but below half a velk: the builder refuses it with its own message.
    ['0.000000001', 0n],
  ];
  for (const [text, velk] of cases) assert.equal(parseOvl(text), velk, text);
});

test('exponent notation is accepted and rounded to the nearest velk', () => {
  const cases = [['1e-8', 1n], ['1.5E2', 15000000000n], ['2e0', 200000000n], ['1.e1', 1000000000n]];
  for (const [text, velk] of cases) assert.equal(parseOvl(text), velk, text);
});

test('nothing, zero, negative, non-finite or trailing text is not an amount', () => {
  for (const text of ['', '   ', '0', '0.0', '.', '-1', '-0.5', '0e5', '1e999', 'Infinity', 'NaN', 'abc',
    '1,5', '1.5 OVL', '1.2.3', '0x10', '1e', 'e5', null, undefined, 5]) {
    assert.equal(parseOvl(text), null, String(text));
  }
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
