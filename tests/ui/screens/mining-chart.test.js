// The hash-rate history: printed rates on one scale, the 30-minute window,
// gaps while nothing mines, and where the line lands on the canvas.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseHashrate } from '../../../ui/core/hashrate.js';
import { HISTORY_MS, addSample, chartGeometry, niceMax } from '../../../ui/screens/mining/chart.js';

test('printed rates read as hashes per second', () => {
  const cases = [
    ['95.52 Mh/s', 95.52e6, true],
    ['2.50GH/s', 2.5e9, true],
    ['12.34 Khash/s', 12.34e3, true],
    ['0 H/s', 0, true],
    ['7 hashes/s', 7, true],
    ['1.5 TH/s', 1.5e12, true],
    ['3 ph/s', 3e15, true],
    ['Speed (15s): 95.52', 95.52, false],
    ['Speed (15s): 95.52 Mh/s', 95.52e6, true],
    ['speed', null],
    ['', null],
    [undefined, null],
  ];
  for (const [text, value, scaled] of cases) {
    const got = parseHashrate(text);
    if (value === null) assert.equal(got, null, String(text));
    else {
      assert.ok(Math.abs(got.value - value) <= value * 1e-12, `${text}: ${got.value}`);
      assert.equal(got.scaled, scaled, text);
    }
  }
});

test('the history keeps 30 minutes, breaks while off, and restarts on another kind of figure', () => {
  let h = [];
  h = addSample(h, 0, true, '1.00 Mh/s');
  h = addSample(h, 4000, false, '0 H/s');
  h = addSample(h, 8000, true, '2.00 Mh/s');
  assert.deepEqual(h.map((s) => s.value), [1e6, null, 2e6]);
  h = addSample(h, HISTORY_MS + 1, true, '3.00 Mh/s');
  assert.deepEqual(h.map((s) => s.at), [4000, 8000, HISTORY_MS + 1], 'the sample at 0 left the window');
  h = addSample(h, HISTORY_MS + 4000, true, 'Speed (15s): 95.52');
  assert.deepEqual(h.map((s) => [s.value, s.scaled]), [[95.52, false]]);
  assert.equal(addSample([], 0, true, 'no figure').at(-1).value, null);
});

test('geometry: time left to right over the window, zero on the bottom edge, runs split at gaps', () => {
  const now = HISTORY_MS;
  let h = [];
  h = addSample(h, 0 + 1, true, '0 H/s');
  h = addSample(h, now / 2, true, '5.00 KH/s');
  h = addSample(h, now / 2 + 4000, false, '');
  h = addSample(h, now, true, '10.0 KH/s');
  const g = chartGeometry(h, now, 212, 112, 6);
  assert.equal(g.top, 10000);
  assert.equal(g.topLabel, '10.0 kH/s');
  assert.equal(g.runs.length, 2);
  const [[a, b], [c]] = g.runs;
  assert.ok(Math.abs(a[0] - 6) < 0.01 && a[1] === 106, 'first sample: left edge, bottom');
  assert.deepEqual(b, [106, 56]);
  assert.deepEqual(c, [206, 6], 'newest sample: right edge, top');
  assert.equal(chartGeometry([], now, 100, 50).empty, true);
  assert.equal(chartGeometry(addSample([], now, true, 'Speed: 7'), now, 100, 50).topLabel, '10');
});

test('the axis top is 1, 2 or 5 times a power of ten', () => {
  const cases = [[0, 1], [0.3, 0.5], [1, 1], [1.01, 2], [3, 5], [7, 10], [95.52e6, 1e8], [2.5e9, 5e9]];
  for (const [v, want] of cases) assert.ok(Math.abs(niceMax(v) - want) < want * 1e-9, `${v} → ${niceMax(v)}`);
});
