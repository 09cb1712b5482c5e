// The Earn screen in an ordinary browser: the page talks to the runner and
// the coordinator itself and never reaches for the native bridge.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot } from './harness.js';
import { textIs, toastShown } from './steps.js';
import { startFakeCoordinator } from '../fixtures/fake-coordinator.js';
import { startFakeRunner } from '../fixtures/fake-model-runner.js';

const ctx = useHarness();
const co = await startFakeCoordinator({ health: { workers: 12 } });
const rn = await startFakeRunner({ kind: 'openai', models: ['tiny-test-model'], key: 'sk-local' });
after(async () => {
  await co.close();
  await rn.close();
});

test('browser mode: the runner and the coordinator are asked directly; no wallet, no contributing', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, coord: co.url,
    storage: { ovrel_earn_runner: JSON.stringify({ runner: 'openai', base: rn.url, model: '' }) } });
  const reads = await p.bridgeReads();
  await p.page.click('#nav-earn');
  await p.page.fill('#earn-key', 'sk-local');
  await p.page.dispatchEvent('#earn-base', 'change');
  await textIs(p.page, 'earn-model', 'tiny-test-model');
  const list = rn.requests.filter((r) => r.method === 'GET').at(-1);
  assert.deepEqual([list.path, list.auth], ['/v1/models', 'Bearer sk-local']);
  await textIs(p.page, 'earn-coord', 'online');
  assert.equal(await p.text('earn-workers'), '12');
  assert.equal(await p.text('earn-addr'), 'No wallet');
  assert.equal(await p.text('earn-worker'), 'Not connected');

  await p.page.click('#earn-toggle');
  await toastShown(p);
  assert.equal(await p.text('toast'), 'Open your wallet first, so your rewards have a home.');
  assert.equal(await p.page.isChecked('#earn-toggle'), false);
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_earn')), '0');
  assert.equal(await p.page.isVisible('#tab-wallet'), true);
  assert.equal(co.requests.some((r) => r.path === '/v1/worker/register'), false);
  assert.equal(await p.bridgeReads(), reads, 'nothing reached for the native bridge');
  await screenshot(p.page, 'earn-browser');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
