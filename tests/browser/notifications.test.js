// The "Notifications" card on the dashboard: a visible switch per kind, all on at first, each
// choice stored with the page's other settings and restored at start. In an ordinary browser
// the card is dimmed and nothing is ever sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness } from './harness.js';
import { textIs } from './steps.js';

const ctx = useHarness();
const KINDS = ['payment', 'block', 'ended'];

const switches = (p) => p.page.evaluate((kinds) => kinds.map((k) => {
  const box = document.getElementById(`n-${k}`);
  return [k, box.checked, box.closest('label').textContent.trim()];
}), KINDS);
const stored = (p) => p.page.evaluate(() => localStorage.getItem('ovrel_notify'));

test('the card shows a labelled switch per kind, all on; a change is stored and comes back', async () => {
  let p = await ctx.h.open({ api: ctx.ex.url, bridge: { answers: {} } });
  assert.equal(await p.page.isVisible('#d-notify-card'), true);
  assert.equal(await p.page.$eval('#d-notify-card h2', (h) => h.textContent), 'Notifications');
  assert.deepEqual(await switches(p), [
    ['payment', true, 'A payment arrives in the open wallet'],
    ['block', true, 'The ASIC bridge finds a block'],
    ['ended', true, 'A mining program or the node stops without being told to'],
  ]);
  assert.equal(await stored(p), null, 'nothing stored until the user changes something');
  await p.page.click('#n-block');
  assert.deepEqual(JSON.parse(await stored(p)), { payment: true, block: false, ended: true });
  await p.page.reload();
  await textIs(p.page, 'app-ver', '2.3.0');
  assert.deepEqual((await switches(p)).map(([k, on]) => [k, on]), [['payment', true], ['block', false], ['ended', true]]);
  assert.deepEqual((await p.nativeCalls()).filter((c) => c.name === 'notify'), [], 'no notification at start');
  assert.deepEqual(await p.problems(), []);
  await p.close();

  p = await ctx.h.open({ api: ctx.ex.url, bridge: { answers: {} }, storage: { ovrel_notify: '{broken' } });
  assert.deepEqual((await switches(p)).map(([, on]) => on), [true, true, true], 'an unreadable record leaves all on');
  await p.close();
});

test('in an ordinary browser the card is dimmed and its switches send nothing', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  assert.equal(await p.page.$eval('#d-notify-card', (c) => c.classList.contains('dimmed')), true);
  const reads = await p.bridgeReads();
  for (const k of KINDS) await p.page.click(`#n-${k}`);
  assert.deepEqual(JSON.parse(await stored(p)), { payment: false, block: false, ended: false });
  assert.equal(await p.bridgeReads(), reads);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
