// The dashboard's network figures and the sidebar's connection line, against
// a fake explorer that is good, lacks a DAA score, fails the blue score, is
// unreachable, or is slow.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot } from './harness.js';
import { textIsNot } from './steps.js';
import { unreachable } from '../fixtures/fake-explorer.js';

const ctx = useHarness();
beforeEach(() => {
  ctx.ex.requests.length = 0;
  ctx.ex.set({ dag: { virtualDaaScore: 81234567, difficulty: 1234567.5 }, dagText: null, blueScore: 80512345,
    blueScoreStatus: 200, status: 0, delayMs: 0 });
});

const IDS = ['d-diff', 'tk-diff', 'd-height', 'tk-height', 'd-hash', 'tk-hash', 'net-status'];
const figures = (p) => p.page.evaluate((ids) => Object.fromEntries(
  ids.map((id) => [id, document.getElementById(id).textContent])
    .concat([['net-dot', document.getElementById('net-dot').className]])), IDS);

// Waits until the dashboard's first refresh has finished, whatever it showed.
async function afterRefresh(p) {
  await p.page.evaluate(() => import('./services/network.js').then((m) => m.refreshNetwork()));
}

const GOOD = {
  'd-diff': '1,234,567.5', 'tk-diff': '1,234,567.5',
  'd-height': '80,512,345', 'tk-height': '80,512,345',
  'd-hash': '2.47 MH/s', 'tk-hash': '2.47 MH/s',
  'net-status': 'Connected to network', 'net-dot': 'dot g',
};
const NOTHING_YET = {
  'd-diff': '-', 'tk-diff': '-', 'd-height': '-', 'tk-height': '-', 'd-hash': '-', 'tk-hash': '-',
  'net-status': 'Network unreachable', 'net-dot': 'dot r',
};

test('a good explorer: live figures, connected, a wallet-less dashboard', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  await textIsNot(p.page, 'd-hash', '-');
  assert.deepEqual(await figures(p), GOOD);
  assert.equal(await p.text('d-bal'), '-');
  assert.equal(await p.text('d-addr'), 'No wallet');
  assert.equal(await p.text('d-mode'), 'Browser · wallet only');
  const paths = ctx.ex.requests.map((r) => r.path);
  assert.deepEqual(paths.slice(0, 2), ['/info/blockdag', '/info/virtual-chain-blue-score']);
  await screenshot(p.page, 'dashboard-1000');
  await p.page.setViewportSize({ width: 720, height: 560 });
  await screenshot(p.page, 'dashboard-720');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('integers beyond 2^53 are shown exactly', async () => {
  ctx.ex.set({ dagText: '{"virtualDaaScore":18446744073709551615,"difficulty":12345678901234567}', blueScore: 9007199254740993n });
  const p = await ctx.h.open({ api: ctx.ex.url });
  await textIsNot(p.page, 'd-height', '-');
  assert.equal(await p.text('d-height'), '9,007,199,254,740,993');
  assert.equal(await p.text('d-hash'), '24.7 PH/s');
  await p.close();
});

test('a DAG record without a DAA score counts as unreachable, figures unchanged', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  await textIsNot(p.page, 'd-hash', '-');
  ctx.ex.set({ dag: { difficulty: 99 } });
  await afterRefresh(p);
  assert.deepEqual(await figures(p), { ...GOOD, 'net-status': 'Network unreachable', 'net-dot': 'dot r' });
  assert.deepEqual(await p.problems(), []);
  await p.close();

  const q = await ctx.h.open({ api: ctx.ex.url });
  await afterRefresh(q);
  assert.deepEqual(await figures(q), NOTHING_YET);
  await q.close();
});

test('a failing blue-score request: height "-", the rest updated, still connected', async () => {
  ctx.ex.set({ blueScoreStatus: 500 });
  const p = await ctx.h.open({ api: ctx.ex.url });
  await afterRefresh(p);
  assert.deepEqual(await figures(p), { ...GOOD, 'd-height': '-', 'tk-height': '-' });
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('an unreachable explorer: red line, figures "-", and the next refresh recovers', async () => {
  const p = await ctx.h.open({ api: await unreachable() });
  await afterRefresh(p);
  assert.deepEqual(await figures(p), NOTHING_YET);
  await p.close();

  ctx.ex.set({ status: 503 });
  const q = await ctx.h.open({ api: ctx.ex.url });
  await afterRefresh(q);
  assert.deepEqual(await figures(q), NOTHING_YET);
  ctx.ex.set({ status: 0 });
  await afterRefresh(q);
  assert.deepEqual(await figures(q), GOOD);
  await q.close();
});

test('a slow explorer never freezes the page', async () => {
  ctx.ex.set({ delayMs: 2500 });
  const p = await ctx.h.open({ api: ctx.ex.url });
  for (const t of ['wallet', 'mining']) {
    await p.page.click(`#nav-${t}`);
    assert.equal(await p.page.isVisible(`#tab-${t}`), true);
  }
  // The tabs switched while the first answer was still on its way.
  assert.equal(await p.text('d-diff'), '-');
  await p.page.click('#nav-dash');
  await textIsNot(p.page, 'd-hash', '-', { timeout: 15000 });
  assert.equal(await p.text('d-hash'), '2.47 MH/s');
  await p.close();
});

test('first tab not the dashboard: figures wait for the 15-second refresh', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'mining', beforeLoad: (page) => page.clock.install() });
  await p.page.clock.runFor(1000);
  assert.equal(await p.text('tk-diff'), '-');
  assert.equal(ctx.ex.requests.length, 0);
  await p.page.clock.runFor(14000);
  await textIsNot(p.page, 'tk-hash', '-');
  assert.equal(await p.text('tk-hash'), '2.47 MH/s');
  assert.equal(await p.page.evaluate(() => performance.getEntriesByName('dashboard-drawn').length), 0,
    'the dashboard has not been drawn');
  assert.equal(await p.text('d-mode'), 'Browser · wallet only', 'the sidebar\'s mode line is there from the start');
  await p.close();
});

test('a saved but locked wallet reads "Locked"', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, storage: { ovrel_keystore_v2: '{"v":2,"type":"hd"}' } });
  assert.equal(await p.text('d-addr'), 'Locked');
  assert.equal(await p.text('d-bal'), '-');
  await p.close();
});

test('a badge names any network but the main one, and goes when the explorer says main network', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  const badge = () => p.page.evaluate(() => {
    const el = document.getElementById('net-badge');
    return { shown: !el.hidden && el.offsetHeight > 0, text: el.textContent };
  });
  const cases = [
    { networkName: 'ovrel-devnet', want: { shown: true, text: 'Test network: ovrel-devnet' } },
    { networkName: 'ovrel-mainnet', want: { shown: false, text: '' } },
    { networkName: '<b>other</b>', want: { shown: true, text: 'Test network: <b>other</b>' } },
    { networkName: undefined, want: { shown: false, text: '' } },
    { networkName: 7, want: { shown: false, text: '' } },
  ];
  for (const c of cases) {
    ctx.ex.set({ dag: { virtualDaaScore: 900, difficulty: 2, networkName: c.networkName } });
    await afterRefresh(p);
    assert.deepEqual(await badge(), c.want, String(c.networkName));
    if (c.networkName === 'ovrel-devnet') await screenshot(p.page, 'dashboard-test-network');
  }
  // An unreachable explorer says nothing about the network: the badge stays as it was.
  ctx.ex.set({ dag: { virtualDaaScore: 900, networkName: 'ovrel-devnet' } });
  await afterRefresh(p);
  ctx.ex.set({ status: 503 });
  await afterRefresh(p);
  assert.deepEqual(await badge(), { shown: true, text: 'Test network: ovrel-devnet' });
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
