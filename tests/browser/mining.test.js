// The Mining screen in a real browser: without the desktop shell every start
// explains itself and nothing native is touched; the pool summary shows what
// was typed as text; against a fake bridge the poll fills the screen, the
// dashboard's card and the sidebar's sign, and starts need an open wallet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot } from './harness.js';

const ctx = useHarness();
const ADDR = 'ovrel:qexampleaddress';

const toastAfter = async (p, id) => {
  await p.page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await p.page.click(`#${id}`);
  await p.page.waitForFunction(() => document.getElementById('toast').textContent !== '');
  return p.text('toast');
};

test('browser mode: starts need the desktop app, stops do nothing, the pool summary works', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'mining' });
  const reads = await p.bridgeReads();
  assert.equal(await toastAfter(p, 'm-gpu-start'), 'Solo mining needs the desktop app.');
  assert.equal(await toastAfter(p, 'm-asic-start'), 'The ASIC stratum server needs the desktop app.');
  await p.page.click('#m-gpu-stop');
  await p.page.click('#m-asic-stop');
  assert.equal(await p.page.isVisible('#m-stratum-box'), false);

  await p.page.click('#mode-pool');
  assert.equal(await p.page.isVisible('#m-solo'), false);
  assert.equal(await p.page.getAttribute('#mode-pool', 'class'), 'on');
  assert.equal(await p.page.isVisible('#p-browse'), false, 'no file chooser without the desktop app');
  assert.equal(await toastAfter(p, 'p-start'), 'Running an engine needs the desktop app.');

  assert.equal(await toastAfter(p, 'p-save'), 'Enter the pool stratum URL.');
  await p.page.fill('#p-url', '  stratum+tcp://<b>127.0.0.1</b>:3333 ');
  await p.page.fill('#p-wallet', 'OVREL:qcapitals');
  assert.equal(await toastAfter(p, 'p-save'), 'Enter your OVREL payout address.');
  await p.page.fill('#p-wallet', ADDR);
  await p.page.fill('#p-worker', '<img src=x onerror="window.__pwned=1">');
  assert.equal(await toastAfter(p, 'p-save'), 'Settings ready.');
  const summary = await p.page.evaluate(() => {
    const el = document.getElementById('p-summary');
    return { shown: !el.hidden, markup: el.querySelectorAll('b, img').length, text: el.textContent };
  });
  assert.deepEqual(summary, {
    shown: true,
    markup: 0,
    text: 'Paste these into your ASIC (or GPU miner)' +
      'URLstratum+tcp://<b>127.0.0.1</b>:3333' +
      `Worker / user${ADDR}.<img src=x onerror="window.__pwned=1">` +
      'Passwordx',
  });
  assert.equal(await p.page.evaluate(() => localStorage.getItem('ovrel_pool_cfg')), JSON.stringify({
    url: 'stratum+tcp://<b>127.0.0.1</b>:3333', wallet: ADDR, worker: '<img src=x onerror="window.__pwned=1">', pass: 'x',
  }));

  assert.equal(await p.page.isVisible('#p-customwrap'), false);
  await p.page.selectOption('#p-engine', 'custom');
  assert.equal(await p.page.isVisible('#p-customwrap'), true);
  await p.page.selectOption('#p-engine', 'bzminer');
  assert.equal(await p.page.isVisible('#p-customwrap'), false);

  assert.equal(await p.bridgeReads(), reads, 'nothing reached for the native bridge');
  await screenshot(p.page, 'mining-browser-pool');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop: the poll fills the screen, the dashboard card and the sidebar sign; starts need a wallet', async () => {
  const status = { blocks: 3, hashrate: '2.50GH/s', miner: false, stratum: true, workers: 2 };
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'mining',
    bridge: { answers: { mining_status: status, node_status: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 9 } } },
  });
  await p.page.waitForFunction(() => document.getElementById('m-hashrate').textContent === '2.50GH/s');
  const shown = await p.page.evaluate(() => Object.fromEntries(
    ['m-workers', 'm-blocks', 'd-mining', 'd-mine-detail'].map((id) => [id, document.getElementById(id).textContent])
      .concat([['d-mine-dot', document.getElementById('d-mine-dot').className],
        ['sign', !document.getElementById('nav-mining-live').hidden]])));
  assert.deepEqual(shown, { 'm-workers': '2', 'm-blocks': '3', 'd-mining': 'Active', 'd-mine-detail': '2.50GH/s',
    'd-mine-dot': 'dot g', sign: true });
  assert.equal(await p.page.isVisible('#nav-mining-live'), true);
  // The chart drew the sample: some of its pixels are the accent colour.
  const drawn = await p.page.evaluate(() => {
    const c = document.getElementById('m-chart');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let teal = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] < 90 && d[i + 1] > 180 && d[i + 2] > 160 && d[i + 3] > 0) teal++;
    return teal;
  });
  assert.ok(drawn > 0, 'the newest sample is on the chart');

  for (const [id, mode] of [['m-gpu-start', 'solo'], ['m-asic-start', 'solo'], ['p-start', 'pool']]) {
    await p.page.click(`#nav-mining`);
    await p.page.click(`#mode-${mode}`);
    assert.equal(await toastAfter(p, id), 'Open your wallet first, so your rewards have a home.', id);
    assert.equal(await p.page.isVisible('#tab-wallet'), true);
  }
  const started = (await p.nativeCalls()).map((c) => c.name).filter((n) => n.startsWith('start'));
  assert.deepEqual(started, [], 'nothing starts without a wallet');
  await screenshot(p.page, 'mining-desktop-poll');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
