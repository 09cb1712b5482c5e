// The Mining screen in a real browser: without the desktop shell every start
// explains itself and nothing native is touched; the pool summary shows what
// was typed as text; against a fake bridge the poll fills the screen, the
// dashboard's card and the sidebar's sign, and starts need an open wallet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot, waitFor } from './harness.js';
import { countIs, textIs, toastShown } from './steps.js';

const ctx = useHarness();
const ADDR = 'ovrel:qexampleaddress';

const toastAfter = async (p, id) => {
  await p.page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await p.page.click(`#${id}`);
  return toastShown(p);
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
  {
    const p = await ctx.h.open({
      api: ctx.ex.url,
      fragment: 'mining',
      bridge: { answers: { mining_status: status, node_status: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 9 } } },
    });
    await textIs(p.page, 'm-hashrate', '2.50 GH/s');
    const shown = await p.page.evaluate(() => Object.fromEntries(
      ['m-workers', 'm-blocks', 'd-mining', 'd-mine-detail'].map((id) => [id, document.getElementById(id).textContent])
        .concat([['d-mine-dot', document.getElementById('d-mine-dot').className],
          ['sign', !document.getElementById('nav-mining-live').hidden]])));
    assert.deepEqual(shown, { 'm-workers': '2', 'm-blocks': '3', 'd-mining': 'Active', 'd-mine-detail': '2.50 GH/s',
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
    await screenshot(p.page, 'mining-desktop-poll');
    assert.deepEqual(await p.problems(), []);
    await p.close();
  }

  // A start is disabled while its program runs: the starts are tried with nothing running.
  {
    const p = await ctx.h.open({
      api: ctx.ex.url,
      fragment: 'mining',
      bridge: { answers: { mining_status: { blocks: 0, hashrate: '0 H/s', miner: false, stratum: false, workers: 0 } } },
    });
    await waitFor(p.page, 'the GPU stop to be disabled', () => document.getElementById('m-gpu-stop').disabled);
    for (const [id, mode] of [['m-gpu-start', 'solo'], ['m-asic-start', 'solo'], ['p-start', 'pool']]) {
      await p.page.click(`#nav-mining`);
      await p.page.click(`#mode-${mode}`);
      assert.equal(await toastAfter(p, id), 'Open your wallet first, so your rewards have a home.', id);
      assert.equal(await p.page.isVisible('#tab-wallet'), true);
    }
    const started = (await p.nativeCalls()).map((c) => c.name).filter((n) => n.startsWith('start'));
    assert.deepEqual(started, [], 'nothing starts without a wallet');
    assert.deepEqual(await p.problems(), []);
    await p.close();
  }
});

const rig = (worker, rate, acc) => ({ columns: { 'acc/stl/inv': acc, blocks: '1', uptime: '5m' }, hashrate: rate, worker });
const ALL = {
  blocks: 1, hashrate: '2.50GH/s', miner: true, stratum: true, workers: 2,
  sources: {
    miner: { hashrate: '1.82 Mhash/s', running: true },
    pool: { hashrate: 'Speed (15s): 417.74', running: true },
    stratum: { hashrate: '2.50GH/s', headers: ['acc/stl/inv', 'blocks', 'uptime'], running: true,
      rigs: [rig('rig-a', '1.25GH/s', '120/0/0'), rig('rig-<b>b</b>', '791 KH/s', '7/0/0')] },
  },
};

test('desktop: a card per program in one style, the rigs, the buttons, and "Waiting for node" with the node down', async () => {
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'mining',
    bridge: { answers: { mining_status: { ...ALL, sources: { ...ALL.sources, pool: { hashrate: '0 H/s', running: false } } },
      node_status: { detail: '', mode: 'local', running: false, synced: false, uptimeSecs: 0 }, start_node: 'started' } },
  });
  await countIs(p.page, '#m-sources .m-source', 2);
  await p.page.evaluate(() => window.dispatchEvent(new Event('resize')));
  const seen = await p.page.evaluate(() => ({
    cards: [...document.querySelectorAll('#m-sources .m-source')].map((c) => [c.querySelector('.cap').textContent, c.querySelector('.big').textContent]),
    rigs: [...document.querySelectorAll('#m-sources table.rigs tr')].map((r) => [...r.children].map((td) => td.textContent)),
    markup: document.querySelectorAll('#m-sources b').length,
    disabled: Object.fromEntries(['m-gpu-start', 'm-gpu-stop', 'm-asic-start', 'm-asic-stop', 'p-start', 'p-stop']
      .map((id) => [id, document.getElementById(id).disabled])),
  }));
  assert.deepEqual(seen.cards, [['Solo · GPU / CPU', '1.82 MH/s'], ['ASIC bridge', '2.50 GH/s']]);
  assert.deepEqual(seen.rigs, [
    ['Rig', 'Hashrate', 'acc/stl/inv', 'blocks', 'uptime'],
    ['rig-a', '1.25 GH/s', '120/0/0', '1', '5m'],
    ['rig-<b>b</b>', '791 kH/s', '7/0/0', '1', '5m'],
  ]);
  assert.equal(seen.markup, 0, 'a rig name is text');
  assert.deepEqual(seen.disabled, {
    'm-gpu-start': true, 'm-gpu-stop': false, 'm-asic-start': true, 'm-asic-stop': false, 'p-start': false, 'p-stop': true,
  });
  // The sync poll runs once the dashboard or the network asks; here the tab's own opening does.
  await p.page.click('#nav-dash');
  await textIs(p.page, 'd-mining', 'Waiting for node');
  assert.equal(await p.text('d-mine-detail'), 'The local node is not running.');
  assert.equal(await p.page.getAttribute('#d-mine-dot', 'class'), 'dot a');
  await p.page.click('#nav-mining');
  assert.equal(await p.text('m-state'), 'Waiting for node');
  await p.page.locator('#m-sources').scrollIntoViewIfNeeded();
  await screenshot(p.page, 'mining-waiting-for-node');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop: a poll with new figures writes them into the cards already drawn, and a new rig takes a row', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'mining', bridge: { answers: { mining_status: ALL } } });
  await countIs(p.page, '#m-sources .m-source', 3);
  const rigRate = (worker) => document.querySelector(`#m-sources tr[data-rig="${worker}"] td.fig`)?.textContent;
  await p.page.evaluate((all) => {
    for (const el of document.querySelectorAll('#m-sources *')) el.drawnBefore = true;
    const rigs = all.sources.stratum.rigs.map((r, i) => (i === 0 ? { ...r, hashrate: '1.30GH/s' } : r));
    window.__bridgeAnswers.mining_status = { ...all, hashrate: '2.55GH/s', sources: { ...all.sources, stratum: { ...all.sources.stratum, rigs } } };
  }, ALL);
  await waitFor(p.page, 'the rig\'s new rate',
    () => document.querySelector('#m-sources tr[data-rig="rig-a"] td.fig')?.textContent === '1.30 GH/s');
  assert.equal(await p.page.evaluate(() => [...document.querySelectorAll('#m-sources *')].filter((el) => !el.drawnBefore).length), 0,
    'no element made again for a changed figure');
  assert.deepEqual(await p.page.evaluate(() => {
    const shown = document.getElementById('m-hashrate');
    return [shown.textContent, shown.childNodes.length];
  }), ['2.55 GH/s', 1], 'the total shows its new figure, as one text');
  await p.page.evaluate((all) => {
    const rigs = [...all.sources.stratum.rigs, { columns: { 'acc/stl/inv': '1/0/0', blocks: '0', uptime: '1m' }, hashrate: '5 GH/s', worker: 'rig-c' }];
    window.__bridgeAnswers.mining_status = { ...all, sources: { ...all.sources, stratum: { ...all.sources.stratum, rigs } } };
  }, ALL);
  await waitFor(p.page, 'the third rig', rigRate, 'rig-c');
  assert.equal(await p.page.evaluate(rigRate, 'rig-c'), '5.00 GH/s');
  assert.deepEqual(await p.page.evaluate(() => [...document.querySelectorAll('#m-sources table.rigs tr')].map((r) => r.children[0].textContent)),
    ['Rig', 'rig-a', 'rig-<b>b</b>', 'rig-c']);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop: a unitless engine reading has no unit and says where it comes from', async () => {
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'mining',
    bridge: { answers: { mining_status: { blocks: 0, hashrate: 'Speed (15s): 417.74', miner: true, stratum: false, workers: 0,
      sources: { ...ALL.sources, miner: { hashrate: '0 H/s', running: false },
        stratum: { hashrate: '0 H/s', headers: [], rigs: [], running: false } } } } },
  });
  await p.page.click('#mode-pool');
  await textIs(p.page, 'm-hashrate', '417.74');
  assert.equal(await p.text('m-hashrate-note'), 'as printed by the engine');
  assert.equal(await p.page.isVisible('#m-hashrate'), true, 'the Pool panel shows the figures too');
  assert.deepEqual(await p.page.evaluate(() => [...document.querySelectorAll('#m-sources .m-source')].map((c) => c.textContent)),
    ['Pool engine417.74as printed by the engine']);
  assert.equal(await p.text('d-mining'), 'Active', 'a pool engine needs no local node');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('the engine path is remembered apart from the pool record, with a Linux hint', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, fragment: 'mining', storage: { ovrel_engine_path: '/opt/miners/other-engine' } });
  await p.page.click('#mode-pool');
  assert.equal(await p.page.inputValue('#p-enginepath'), '/opt/miners/other-engine');
  assert.equal(await p.page.getAttribute('#p-enginepath', 'placeholder'), '/opt/miners/engine');
  await p.close();
});

test('the in-app question: Cancel has the focus, Escape says no, OK says yes, texts stay text', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  const ask = (key) => p.page.evaluate(async (k) => {
    const { askDialog } = await import('./screens/kit/dialogs.js');
    const answer = askDialog({ title: 'Both use the <i>same</i> GPU', lines: ['One.', 'Two?'], ok: 'Start anyway', cancel: 'Cancel' });
    const shown = {
      focused: document.activeElement.textContent,
      text: document.querySelector('.ask').textContent,
      markup: document.querySelectorAll('.ask i').length,
    };
    // A key goes to the focused element and bubbles from there, as a user's would.
    if (k === 'Escape') document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    else document.getElementById(k).click();
    return { shown, answer: await answer, gone: document.querySelector('.ask') === null };
  }, key);
  const esc = await ask('Escape');
  assert.deepEqual(esc.shown, { focused: 'Cancel', text: 'Both use the <i>same</i> GPUOne.Two?CancelStart anyway', markup: 0 });
  assert.deepEqual([esc.answer, esc.gone], [false, true]);
  assert.deepEqual([(await ask('ask-ok')).answer, (await ask('ask-cancel')).answer], [true, false]);
  await p.close();
});
