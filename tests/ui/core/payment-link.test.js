// Payment links both ways: a request written by the wallet reads back as the same request, and
// a link from outside gives either exactly its fields or the one message that says what is wrong.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { encodeAddress } from '../../../ui/core/wallet/address.js';
import {
  formatPaymentLink, linkAmount, parsePaymentLink, LINK_BAD_AMOUNT, LINK_FOREIGN, LINK_MALFORMED, LINK_TOO_LONG,
  MAX_LINK_LENGTH,
} from '../../../ui/core/payment-link.js';

const KEY = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
const ADDR = 'ovrel:qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqrgmu950r';
const OTHER_COIN = encodeAddress('other', KEY, 0);
const OVREL_V1 = encodeAddress('ovrel', KEY, 1);
const SHORT_KEY = encodeAddress('ovrel', KEY.slice(0, 20), 0);
// One data character changed: the checksum no longer holds.
const MISTYPED = `${ADDR.slice(0, 20)}${ADDR[20] === 'q' ? 'p' : 'q'}${ADDR.slice(21)}`;

test('a request is written as the address, then amount and label', () => {
  const cases = [
    [{ address: ADDR, amount: 150000000n, label: 'Rig parts' }, `${ADDR}?amount=1.5&label=Rig%20parts`],
    [{ address: ADDR, amount: 1n }, `${ADDR}?amount=0.00000001`],
    [{ address: ADDR, amount: 100000000000n }, `${ADDR}?amount=1000`],
    [{ address: ADDR, label: 'Café & co=1?#' }, `${ADDR}?label=Caf%C3%A9%20%26%20co%3D1%3F%23`],
    [{ address: ADDR, amount: null, label: '' }, ADDR],
    [{ address: ADDR, label: 'half \ud83d' }, `${ADDR}?label=half%20%EF%BF%BD`],
  ];
  for (const [request, link] of cases) assert.equal(formatPaymentLink(request), link);
  for (const amount of [0n, -1n, 1.5]) {
    assert.throws(() => formatPaymentLink({ address: ADDR, amount }), RangeError, String(amount));
  }
});

test('what the wallet writes reads back as the same request', () => {
  for (const request of [
    { address: ADDR, amount: 123456789n, label: 'Rig parts · 2 GPUs, 50% down' },
    { address: ADDR, amount: null, label: 'Invoice #7 ünïcödé' },
    { address: ADDR, amount: 1n, label: '' },
  ]) {
    assert.deepEqual(parsePaymentLink(formatPaymentLink(request)), request);
  }
});

test('a link from outside gives its address, exact amount and label', () => {
  const cases = [
    [`${ADDR}?amount=1.5&label=Rig%20parts`, { address: ADDR, amount: 150000000n, label: 'Rig parts' }],
    [ADDR, { address: ADDR, amount: null, label: '' }],
    [`${ADDR}?`, { address: ADDR, amount: null, label: '' }],
    // The scheme and the address in any case, as a QR code in upper case gives them.
    [`${ADDR.toUpperCase()}?amount=2`, { address: ADDR, amount: 200000000n, label: '' }],
    // 0.29 is 28999999.999… as a float; read digit by digit it is exact.
    [`${ADDR}?amount=0.29`, { address: ADDR, amount: 29000000n, label: '' }],
    [`${ADDR}?amount=92233720368.54775808`, { address: ADDR, amount: 9223372036854775808n, label: '' }],
    // Keys nobody here knows are passed over; "+" is a plus sign, not a blank.
    [`${ADDR}?message=hi&label=a+b&amount=3&req-other=1`, { address: ADDR, amount: 300000000n, label: 'a+b' }],
    [`  ${ADDR}?label=%E2%82%AC5  `, { address: ADDR, amount: null, label: '€5' }],
    [`${ADDR}?amount=.5`, { address: ADDR, amount: 50000000n, label: '' }],
  ];
  for (const [link, want] of cases) assert.deepEqual(parsePaymentLink(link), want, link);
});

test('a malformed link, a foreign address or a bad amount each get their own message', () => {
  const cases = [
    // Malformed: not a link of ours, or its query cannot be read.
    ['', LINK_MALFORMED],
    ['ovrel', LINK_MALFORMED],
    [`http://${ADDR.slice(6)}`, LINK_MALFORMED],
    [OTHER_COIN, LINK_MALFORMED],
    [`${ADDR}?amount=1&amount=2`, LINK_MALFORMED],
    [`${ADDR}?label=a&label=b`, LINK_MALFORMED],
    [`${ADDR}?amount`, LINK_MALFORMED],
    [`${ADDR}?=1`, LINK_MALFORMED],
    [`${ADDR}?amount=1&`, LINK_MALFORMED],
    [`${ADDR}?label=%E2%82`, LINK_MALFORMED],
    [`${ADDR}?label=100%`, LINK_MALFORMED],
    [`${ADDR}?label=a b`, LINK_MALFORMED],
    [`${ADDR}#amount=1`, LINK_MALFORMED],
    [`${ADDR}?amount= 1.5`, LINK_MALFORMED],
    [`${ADDR}?amount=1&label=${'x'.repeat(MAX_LINK_LENGTH)}`, LINK_TOO_LONG],
    [null, LINK_MALFORMED],
    // Foreign: the address is not one of ours, or not an address at all.
    ['ovrel:', LINK_FOREIGN],
    [MISTYPED, LINK_FOREIGN],
    [`${MISTYPED}?amount=1`, LINK_FOREIGN],
    [`ovrel:${OTHER_COIN}`, LINK_FOREIGN],
    [OVREL_V1, LINK_FOREIGN],
    [SHORT_KEY, LINK_FOREIGN],
    [`ovrel:${ADDR.slice(6)}b`, LINK_FOREIGN],
    // Bad amounts.
    ...['', '0', '0.0', '0.00000000', '-1', '+1', '1e3', '1E-8', '1.123456789', '.', '1,5', '%201.5', '1.5%20',
      '0x10', 'Infinity', 'NaN', '1.5OVL', '%2D1'].map((a) => [`${ADDR}?amount=${a}`, LINK_BAD_AMOUNT]),
  ];
  for (const [link, error] of cases) assert.deepEqual(parsePaymentLink(link), { error }, String(link));
});

test('a label loses every control and format character before anyone reads it', () => {
  const cases = [
    // Shown as "Refund up to 5000 OVL" beside a request for 0.1.
    ['Refund%20%E2%80%AELVO%200005%20ot%20pu', 'Refund LVO 0005 ot pu'],
    ['a%00b%1Bc%0D%0Ad%07e', 'abc de'],
    ['%E2%81%A6x%E2%81%A9%E2%80%8Fy%EF%BB%BF', 'xy'],
    ['%E2%80%AE%E2%80%AE', ''],
  ];
  for (const [label, want] of cases) {
    assert.deepEqual(parsePaymentLink(`${ADDR}?amount=0.1&label=${label}`), { address: ADDR, amount: 10000000n, label: want });
  }
  // The wallet's own links carry the label as it will be read.
  assert.equal(formatPaymentLink({ address: ADDR, label: 'a\u202eb\nc' }), `${ADDR}?label=ab%20c`);
});

test('a link of exactly the longest length is still read', () => {
  const head = `${ADDR}?amount=1&label=`;
  const link = head + 'x'.repeat(MAX_LINK_LENGTH - head.length);
  assert.equal(link.length, MAX_LINK_LENGTH);
  assert.equal(parsePaymentLink(link).label.length, MAX_LINK_LENGTH - head.length);
});

test('a request amount is a plain figure above zero with at most 8 decimals', () => {
  const cases = [
    ['1.5', 150000000n], ['0.00000001', 1n], ['10', 1000000000n], ['007.10', 710000000n],
    ['0', null], ['0.000000001', null], ['1e2', null], ['-2', null], ['', null], [' 1', null], ['1\t', null],
    [undefined, null],
  ];
  for (const [text, velk] of cases) assert.equal(linkAmount(text), velk, String(text));
});
