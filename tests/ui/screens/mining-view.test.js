// What the mining figures read as: every program's card, honest states, the buttons, and the
// bridge's rigs with the ones that went silent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  OFFLINE_SHOW_MS, buttonsDisabled, figures, hhmm, mineState, rigTable, sourceCards, trackRigs,
} from '../../../ui/screens/mining/view.js';

const OFF = { hashrate: '0 H/s', headers: [], rigs: [], running: false };
const rig = (worker, rate, acc) => ({ columns: { 'acc/stl/inv': acc, blocks: '2', uptime: '1h2m' }, hashrate: rate, worker });

// A status answer with the programs that run.
function status({ miner = false, pool = false, stratum = false, rigs = [rig('rig-a', '1.25GH/s', '120/0/0')], workers } = {}) {
  return {
    blocks: stratum ? 2 : 0,
    hashrate: stratum ? '2.50GH/s' : pool ? 'Speed (15s): 95.52' : miner ? '12.34 Khash/s' : '0 H/s',
    miner: miner || pool,
    sources: {
      miner: miner ? { hashrate: '12.34 Khash/s', running: true } : { hashrate: '0 H/s', running: false },
      pool: pool ? { hashrate: 'Speed (15s): 95.52', running: true } : { hashrate: '0 H/s', running: false },
      stratum: stratum
        ? { hashrate: '2.50GH/s', headers: ['acc/stl/inv', 'blocks', 'uptime'], rigs, running: true } : OFF,
    },
    stratum,
    workers: workers ?? (stratum ? rigs.length : 0),
  };
}

const SYNCED = { running: true, synced: true };
const SYNCING = { running: true, synced: false };
const DOWN = { running: false, synced: false };

test('a card per running program, each rate in one style; a unitless one says where it comes from', () => {
  assert.deepEqual(sourceCards(status({ miner: true, pool: true, stratum: true })), [
    { key: 'miner', title: 'Solo · GPU / CPU', text: '12.3 kH/s', note: '' },
    { key: 'stratum', title: 'ASIC bridge', text: '2.50 GH/s', note: '' },
    { key: 'pool', title: 'Pool engine', text: '95.52', note: 'as printed by the engine' },
  ]);
  assert.deepEqual(sourceCards(status()), []);
  // An answer without sources still shows its headline on the program that runs.
  assert.deepEqual(sourceCards({ hashrate: '2.50GH/s', miner: false, stratum: true, workers: 2 }).map((c) => c.text), ['2.50 GH/s']);
});

test('states: "Waiting for node" while the solo miner or the bridge runs without a synced node', () => {
  const cases = [
    // status, node, label, dot
    [status(), SYNCED, 'Off', 'r'],
    [status({ miner: true }), SYNCED, 'Active', 'g'],
    [status({ miner: true }), DOWN, 'Waiting for node', 'a'],
    [status({ miner: true }), SYNCING, 'Waiting for node', 'a'],
    [status({ miner: true }), null, 'Waiting for node', 'a'],
    [status({ stratum: true }), DOWN, 'Waiting for node', 'a'],
    [status({ stratum: true }), SYNCED, 'Active', 'g'],
    // A pool engine mines through its pool, node or not.
    [status({ pool: true }), DOWN, 'Active', 'g'],
    [status({ miner: true, pool: true }), DOWN, 'Active', 'g'],
  ];
  for (const [rec, node, label, dot] of cases) {
    const s = mineState(rec, node);
    assert.deepEqual([s.label, s.dot], [label, dot], `${JSON.stringify(rec.sources)} ${JSON.stringify(node)}`);
  }
  assert.equal(mineState(status({ miner: true }), DOWN).detail, 'The local node is not running.');
  assert.equal(mineState(status({ miner: true }), SYNCING).detail, 'The local node is still syncing.');
  assert.equal(mineState(status({ stratum: true }), SYNCED).detail, '2.50 GH/s');
  assert.equal(mineState(status({ pool: true }), DOWN).detail, '95.52 (as printed by the engine)');
  assert.equal(mineState(status(), DOWN).detail, 'Solo or pool. ovHash.');
});

test('the headline figures, whatever the answer holds', () => {
  assert.deepEqual(figures(status({ stratum: true })), { text: '2.50 GH/s', note: '', workers: 1, blocks: 2 });
  assert.deepEqual(figures({ hashrate: '', workers: 'x', blocks: -1 }), { text: '0 H/s', note: '', workers: 0, blocks: 0 });
  assert.deepEqual(figures(null), { text: '0 H/s', note: '', workers: 0, blocks: 0 });
});

test('a start is disabled while its program runs, a stop while it does not', () => {
  assert.deepEqual(buttonsDisabled(status({ miner: true })), {
    'm-gpu-start': true, 'm-gpu-stop': false, 'm-asic-start': false, 'm-asic-stop': true, 'p-start': false, 'p-stop': true,
  });
  assert.deepEqual(buttonsDisabled(status({ pool: true, stratum: true })), {
    'm-gpu-start': false, 'm-gpu-stop': true, 'm-asic-start': true, 'm-asic-stop': false, 'p-start': true, 'p-stop': false,
  });
});

test('rigs: listed with rate and columns; one gone reads "offline since" for ten minutes, then drops', () => {
  const t0 = Date.UTC(2026, 0, 5, 14, 0);
  const two = status({ stratum: true, rigs: [rig('rig-a', '1.25GH/s', '120/0/0'), rig('rig-b', '791 KH/s', '7/1/0')] });
  const one = status({ stratum: true, rigs: [rig('rig-a', '1.25GH/s', '121/0/0')] });
  let known = trackRigs(new Map(), two, t0);
  assert.deepEqual(rigTable(known, two), {
    headers: ['Rig', 'Hashrate', 'acc/stl/inv', 'blocks', 'uptime'],
    rows: [
      { worker: 'rig-a', rate: '1.25 GH/s', cells: ['120/0/0', '2', '1h2m'], offline: '' },
      { worker: 'rig-b', rate: '791 kH/s', cells: ['7/1/0', '2', '1h2m'], offline: '' },
    ],
  });
  known = trackRigs(known, one, t0 + 60_000);
  const gone = `offline since ${hhmm(t0 + 60_000)}`;
  assert.deepEqual(rigTable(known, one).rows.map((r) => [r.worker, r.rate, r.offline]),
    [['rig-a', '1.25 GH/s', ''], ['rig-b', '', gone]]);
  // Still missing later: the time it went silent stays.
  known = trackRigs(known, one, t0 + 60_000 + OFFLINE_SHOW_MS - 1);
  assert.equal(rigTable(known, one).rows[1].offline, gone);
  known = trackRigs(known, one, t0 + 60_000 + OFFLINE_SHOW_MS);
  assert.deepEqual(rigTable(known, one).rows.map((r) => r.worker), ['rig-a']);
  // Back again: listed as before.
  known = trackRigs(known, two, t0 + 2 * OFFLINE_SHOW_MS);
  assert.deepEqual(rigTable(known, two).rows.map((r) => r.offline), ['', '']);
});

test('rigs: a table cut at the window start judges nobody; a stopped bridge forgets them all', () => {
  const t0 = 1_000_000;
  const two = status({ stratum: true, rigs: [rig('rig-a', '1GH/s', '1/0/0'), rig('rig-b', '1GH/s', '1/0/0')] });
  const cut = status({ stratum: true, rigs: [rig('rig-a', '1GH/s', '1/0/0')], workers: 2 });
  let known = trackRigs(new Map(), two, t0);
  known = trackRigs(known, cut, t0 + 4000);
  assert.deepEqual(rigTable(known, cut).rows.map((r) => r.offline), ['', '']);
  assert.equal(trackRigs(known, status(), t0 + 8000).size, 0);
});

test('hh:mm is the local clock, two digits each', () => {
  const d = new Date(2026, 0, 5, 7, 4);
  assert.equal(hhmm(d.getTime()), '07:04');
});
