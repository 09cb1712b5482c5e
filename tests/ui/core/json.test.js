import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseJSON, stringifyJSON, toBigInt } from '../../../ui/core/json.js';

test('integers keep every digit; everything else reads as JSON.parse does', () => {
  const table = [
    ['0', 0],
    ['-0', -0],
    ['42', 42],
    ['9007199254740991', 9007199254740991],
    ['9007199254740992', 9007199254740992n],
    ['-9007199254740993', -9007199254740993n],
    ['18446744073709551615', 18446744073709551615n],
    ['1.5', 1.5],
    ['1e3', 1000],
    ['1E+2', 100],
    ['123456789012345678901.0', 123456789012345678901.0], // a fraction: a float by choice of the sender
    ['"1234"', '1234'],
    ['"a\\"b\\\\c\\u00e9\\n"', 'a"b\\cé\n'],
    ['  true ', true],
    ['null', null],
    ['[]', []],
    ['{}', {}],
    ['{"balance":18446744073709551615,"a":[1,{"b":2.25}]}', { balance: 18446744073709551615n, a: [1, { b: 2.25 }] }],
  ];
  for (const [text, want] of table) assert.deepEqual(parseJSON(text), want, text);
});

test('rejects what JSON.parse rejects', () => {
  const bad = ['', ' ', '01', '1.', '.5', '+1', '-', '1e', '[1,]', '{"a":1,}', '{a:1}', "'x'", '"\u0001"',
    '"\\x41"', '"abc', '[1 2]', '{"a" 1}', 'tru', 'nul', '1 2', 'NaN', 'Infinity', '[', '{"a":'];
  for (const text of bad) {
    assert.throws(() => parseJSON(text), SyntaxError, JSON.stringify(text));
    assert.throws(() => JSON.parse(text), SyntaxError, `JSON.parse agrees on ${JSON.stringify(text)}`);
  }
  assert.throws(() => parseJSON(42), TypeError);
});

test('a "__proto__" member is a member, not a prototype', () => {
  const v = parseJSON('{"__proto__":{"polluted":true}}');
  assert.equal(Object.getPrototypeOf(v), Object.prototype);
  assert.equal(v.polluted, undefined);
  assert.deepEqual(Object.keys(v), ['__proto__']);
});

test('deep nesting fails as bad JSON, not as a stack overflow', () => {
  assert.throws(() => parseJSON('['.repeat(5000) + ']'.repeat(5000)), SyntaxError);
});

test('stringifyJSON writes BigInt as exact digits', () => {
  assert.equal(stringifyJSON({ a: 18446744073709551615n, b: [1n, 'x', null, undefined], c: undefined, d: 1.5 }),
    '{"a":18446744073709551615,"b":[1,"x",null,null],"d":1.5}');
  const text = '{"detail":"bad","amount":18446744073709551615}';
  assert.equal(stringifyJSON(parseJSON(text)), text);
});

test('toBigInt takes numbers, BigInt and decimal text only', () => {
  const ok = [[5, 5n], [5n, 5n], ['5', 5n], [' 18446744073709551615 ', 18446744073709551615n], [-3, -3n]];
  for (const [v, want] of ok) assert.equal(toBigInt(v), want, String(v));
  for (const v of [1.5, 2 ** 60, NaN, '1.0', '1e3', '', 'abc', null, undefined, true, {}]) {
    assert.throws(() => toBigInt(v, 'balance'), /malformed balance/, String(v));
  }
});
