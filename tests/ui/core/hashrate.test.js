// Every rate the page shows reads in one style, whatever the program printed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AS_PRINTED, fmtRate, showHashrate } from '../../../ui/core/hashrate.js';

test('printed rates in every style seen read in one style', () => {
  const cases = [
    // printed by the program, shown, has a unit
    ['1.82 Mhash/s', '1.82 MH/s', true],
    ['418.61GH/s', '419 GH/s', true],
    ['791 KH/s', '791 kH/s', true],
    ['12.34 Khash/s', '12.3 kH/s', true],
    ['2.50GH/s', '2.50 GH/s', true],
    ['1.25GH/s', '1.25 GH/s', true],
    ['95.52 Mh/s', '95.5 MH/s', true],
    ['999.7 kH/s', '1.00 MH/s', true],
    ['3 H/s', '3.00 H/s', true],
    ['0 H/s', '0 H/s', true],
    ['Speed (15s): 417.74', '417.74', false],
    ['Speed (15s): 95.52', '95.52', false],
    ['speed', '0 H/s', true],
    ['', '0 H/s', true],
    [null, '0 H/s', true],
  ];
  for (const [printed, shown, scaled] of cases) {
    const r = showHashrate(printed);
    assert.equal(r.text, shown, String(printed));
    assert.equal(r.scaled, scaled, String(printed));
  }
});

test('a unitless reading is never given a unit', () => {
  const r = showHashrate('Speed (15s): 417.74');
  assert.doesNotMatch(r.text, /H\/s/);
  assert.equal(r.value, 417.74);
  assert.equal(AS_PRINTED, 'as printed by the engine');
});

test('rates in hashes per second: three significant figures and one SI unit', () => {
  const cases = [
    [0, '0 H/s'], [-5, '0 H/s'], [NaN, '0 H/s'], [0.5, '0.500 H/s'], [42.04, '42.0 H/s'],
    [999.4, '999 H/s'], [999.6, '1.00 kH/s'], [1234, '1.23 kH/s'], [2469135, '2.47 MH/s'],
    [418.61e9, '419 GH/s'], [2.47e12, '2.47 TH/s'], [24.69e15, '24.7 PH/s'], [1e21, '1000000 PH/s'],
  ];
  for (const [hps, text] of cases) assert.equal(fmtRate(hps), text, String(hps));
});
