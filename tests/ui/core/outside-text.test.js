// Outside text made fit to show: nothing invisible survives that could reorder, break or hide
// what stands beside it, and its length is bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAX_OUTSIDE_TEXT, oneLine, outsideText } from '../../../ui/core/outside-text.js';

test('control and format characters are taken out', () => {
  const cases = [
    // A right-to-left override that made "0.1" read as "Refund up to 5000 OVL".
    ['Refund \u202eLVO 0005 ot pu', 'Refund LVO 0005 ot pu'],
    ['a\u202ab\u202bc\u202cd\u202de', 'abcde'],
    ['\u2066iso\u2067late\u2068d\u2069', 'isolated'],
    ['left\u200emark\u200f', 'leftmark'],
    ['zero\u200bwidth\u200c\u200d\ufeff', 'zerowidth'],
    ['nul\u0000esc\u001b[31mbel\u0007del\u007fc1\u009b', 'nulesc[31mbeldelc1'],
    ['line\r\nbreak\ttab\u2028sep\u0085next', 'line break tab sep next'],
    ['  many   blanks  ', 'many blanks'],
    ['\u0000\u202e\n', ''],
    // What is not a control stays, right-to-left script included.
    ['Rig parts · 2 × GPU', 'Rig parts · 2 × GPU'],
    ['שלום עולם', 'שלום עולם'],
    ['a\ud800b', 'a\ufffdb'],
    [null, ''], [undefined, ''], [42, ''],
  ];
  for (const [text, want] of cases) assert.equal(outsideText(text), want, JSON.stringify(text));
  const every = String.fromCodePoint(...Array.from({ length: 0x2070 }, (_, i) => i));
  assert.doesNotMatch(outsideText(every), /[\p{Cc}\p{Cf}\u2028\u2029]/u);
});

test('length is bounded in whole characters', () => {
  assert.equal(outsideText('x'.repeat(MAX_OUTSIDE_TEXT + 50)).length, MAX_OUTSIDE_TEXT);
  assert.equal(outsideText('😀'.repeat(10), 4), '😀😀😀😀');
  assert.equal(oneLine('short', 100), 'short');
  assert.equal(oneLine('a'.repeat(100), 100), 'a'.repeat(100));
  const cut = oneLine(`${'a'.repeat(98)} b and more`, 100);
  assert.equal([...cut].length <= 100, true);
  assert.equal(cut, `${'a'.repeat(98)}…`);
  assert.equal(oneLine('😀'.repeat(200), 10), `${'😀'.repeat(9)}…`);
});
