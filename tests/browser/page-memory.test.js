// Hours of mining leave the page no bigger: with every program running and answers that change
// at each poll, the engine's heap after a collection and the document's node count after two
// hours are what they were after one. Chromium's clock runs the page's own timers, so the
// hours pass in seconds; what WebKit keeps on its own is the memory run's to measure.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness } from './harness.js';

const ctx = useHarness();
const MIB = 1024 * 1024;
const STATIC = {
  session_idle: { idle_ms: 1000, locked: false, source: 'x11' },
  fullscreen_app: { fullscreen: false, source: 'x11' },
  gpu_sensors: { temp_c: 61, power_w: 142.5 },
  program_end: { ended: false },
  close_guard: 'ok',
  notify: 'held',
  disk_free_gb: 100,
};

// Every answer differs from the one before: rates, share counts, blocks, the node's height.
function changingAnswers() {
  let n = 0;
  const rate = (unit) => `${(1 + Math.random()).toFixed(3)} ${unit}`;
  const rig = (i) => ({ worker: `ovrel:qexampleminer.rig${i}`, hashrate: rate('GH/s'),
    columns: { 'acc/stl/inv': `${n * 3 + i}/0/0`, diff: String(1000 + (n % 50)) } });
  Object.defineProperty(window.__bridgeAnswers, 'mining_status', {
    get: () => {
      n++;
      return { miner: true, stratum: true, hashrate: rate('GH/s'), workers: 2, blocks: Math.floor(n / 3),
        sources: { miner: { running: true, hashrate: rate('MH/s'), blocks: Math.floor(n / 6) },
          stratum: { running: true, hashrate: rate('GH/s'), headers: ['acc/stl/inv', 'diff'], rigs: [rig(1), rig(2)] },
          pool: { running: true, hashrate: rate('MH/s') } } };
    },
  });
  Object.defineProperty(window.__bridgeAnswers, 'node_status', {
    get: () => ({ running: true, synced: true, mode: 'local', detail: '', uptimeSecs: n, blocks: n, headers: n }),
  });
}

async function hours(p, count) {
  for (let m = 0; m < count * 60; m++) {
    await p.page.clock.runFor(60000);
    // The fake bridge's own record of calls is the test's, not the page's.
    await p.page.evaluate(() => { window.__nativeCalls.length = 0; });
  }
}

test('two hours of changing mining answers leave the heap and the nodes as one hour left them', async () => {
  const p = await ctx.h.open({ fragment: 'mining', bridge: { answers: { ...STATIC } },
    beforeLoad: (page) => page.clock.install() });
  await p.page.evaluate(changingAnswers);
  const cdp = await p.page.context().newCDPSession(p.page);
  await cdp.send('Performance.enable');
  const reading = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const m = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((x) => [x.name, x.value]));
    return { heap: m.JSHeapUsedSize, nodes: m.Nodes, listeners: m.JSEventListeners };
  };

  await hours(p, 1);
  const first = await reading();
  assert.match(await p.text('m-blocks'), /^\d+$/, 'the Mining screen drew the answers');
  await hours(p, 1);
  const second = await reading();
  console.log(`after 1 h: heap ${(first.heap / MIB).toFixed(2)} MiB, ${first.nodes} nodes; `
    + `after 2 h: heap ${(second.heap / MIB).toFixed(2)} MiB, ${second.nodes} nodes`);
  assert.ok(second.heap - first.heap < 0.2 * MIB, `the heap grew ${((second.heap - first.heap) / MIB).toFixed(2)} MiB in the second hour`);
  assert.ok(second.nodes <= first.nodes + 100, `${first.nodes} nodes, then ${second.nodes}`);
  assert.ok(second.listeners <= first.listeners, `${first.listeners} listeners, then ${second.listeners}`);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

// The engine may share a slice's characters with the text it was cut from: a value read from an
// answer and kept (a payment's id, an address) must not keep the whole answer alive with it.
test('a value kept from a read answer keeps none of the answer alive', async () => {
  const p = await ctx.h.open({ bridge: { answers: { ...STATIC } } });
  const cdp = await p.page.context().newCDPSession(p.page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  await p.page.evaluate(async () => {
    window.__parseJSON = (await import('/core/json.js')).parseJSON;
    window.__kept = [];
  });
  const before = await heap();
  // Eight answers of a mebibyte each; only an id and an escaped label of each is kept.
  await p.page.evaluate(() => {
    for (let k = 0; k < 8; k++) {
      const rows = Array.from({ length: 4096 }, (_, i) => ({ n: i, hash: `${k}:${i}`.padEnd(240, 'f') }));
      const text = JSON.stringify({ id: String(k).padStart(64, 'a'), label: `pay "${k}"`, rows });
      const answer = window.__parseJSON(text);
      window.__kept.push(answer.id, answer.label);
    }
    // The engine keeps the last text a pattern ran over (RegExp.input): that is not ours.
    /./.exec('.');
  });
  const after = await heap();
  assert.equal(await p.page.evaluate(() => window.__kept.length), 16);
  assert.ok(after - before < MIB, `the kept values hold ${((after - before) / MIB).toFixed(2)} MiB`);
  await p.close();
});
