// The soak's pure parts: memory figures read from /proc text, the closing summary, and a random
// sequence that repeats from its seed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseMemory, summarise } from './figures.js';
import { mulberry32, randomCall } from './random-calls.js';

test('resident memory comes from VmRSS and VmHWM; a missing line reads as 0', () => {
  const cases = [
    ['Name:\tovrel-desktop\nVmHWM:\t  204800 kB\nVmRSS:\t  102400 kB\n', { rssKb: 102400, hwmKb: 204800 }],
    ['Name:\tzombie\nState:\tZ (zombie)\n', { rssKb: 0, hwmKb: 0 }],
    ['VmRSS:\t1 kB\nVmRSSx:\t9 kB\n', { rssKb: 1, hwmKb: 0 }],
  ];
  for (const [status, want] of cases) assert.deepEqual(parseMemory(status), want, status);
});

const sample = (minute, commands, rssKb, hwmKb, helpers) =>
  ({ minute, commands, app: { rssKb, hwmKb }, helpers: helpers.map((k) => ({ rssKb: k })) });

test('the summary gives RSS at the first and last sample and the highest peak', () => {
  const figures = {
    samples: [sample(0, 10, 1000, 1200, [300, 200]), sample(1, 500, 1500, 1900, [900]), sample(2, 900, 1400, 1800, [400])],
    commands: 900, answered: 850, refused: 50, crashes: [], notes: [],
  };
  const { record, text } = summarise(figures, { minutes: 2, minutesRun: 2, seed: 7, build: 'b', sanitizer: 'none', reports: 0, cores: 0, leftovers: 0 });
  assert.deepEqual(record.appRssKb, { start: 1000, end: 1400, peak: 1900 });
  assert.deepEqual(record.helpersRssKb, { start: 500, end: 400, peak: 900 });
  assert.equal(record.crashes, 0);
  assert.match(text, /commands run: +900 \(answered 850, refused 50\)/);
});

test('every crash is counted and told with its run, minute and the way the app ended', () => {
  const figures = { samples: [sample(0, 1, 1, 1, [])], commands: 5, answered: 5, refused: 0, notes: [],
    crashes: [{ session: 1, minute: 0, commands: 3, how: 'ended by SIGTRAP (5)' }, { session: 2, minute: 9, commands: 5, how: 'ended by SIGSEGV (11)' }] };
  const { record, text } = summarise(figures, { minutes: 30, minutesRun: 30, seed: 1, build: 'b', sanitizer: 'address', reports: 1, cores: 2, leftovers: 2 });
  assert.equal(record.crashes, 2);
  assert.match(text, /crashes: +2 \(run 1, minute 0, after 3 commands: ended by SIGTRAP \(5\); run 2, minute 9, after 5 commands: ended by SIGSEGV \(11\)\)/);
});

test('the same seed gives the same calls, and every address in them is local', () => {
  const ctx = { address: 'ovrel:qq', urls: { runner: 'http://127.0.0.1:1', explorer: 'http://127.0.0.1:2' }, standins: '/s' };
  const draw = (seed) => { const r = mulberry32(seed); return Array.from({ length: 300 }, () => randomCall(r, ctx)); };
  assert.deepEqual(draw(42), draw(42));
  assert.notDeepEqual(draw(42), draw(43));
  for (const call of draw(5)) {
    for (const url of JSON.stringify(call).match(/[a-z]+:\/\/[^/"]*/g) || []) {
      assert.match(url, /^[a-z+]+:\/\/(127\.0\.0\.1(:\d*)?|\[::1)$/, url);
    }
  }
});
