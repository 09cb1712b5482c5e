// Figures over many status answers: blocks found never fall within a run, and a rig whose
// accepted shares stand still is flagged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { STALL_MS, stallText, tallyBlocks, trackShares } from '../../../ui/core/mining-tally.js';

const OFF = { hashrate: '0 H/s', running: false };
const HEADERS = ['acc/stl/inv', 'blocks', 'uptime'];
const rig = (worker, acc) => ({ columns: { 'acc/stl/inv': acc, blocks: '0', uptime: '1m' }, hashrate: '1GH/s', worker });

function answer({ blocks = 0, miner = null, stratum = false, rigs = [] }) {
  return {
    blocks,
    hashrate: '1 H/s',
    miner: miner !== null,
    sources: {
      miner: miner !== null ? { blocks: miner, hashrate: '1 H/s', running: true } : { blocks: 0, ...OFF },
      pool: OFF,
      stratum: stratum ? { hashrate: '1GH/s', headers: HEADERS, rigs, running: true } : { ...OFF, headers: [], rigs: [] },
    },
    stratum,
    workers: rigs.length,
  };
}

const hhmm = (ms) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

test('blocks found never fall within a run: a reconnecting rig, a line leaving the log, a restart', () => {
  const steps = [
    // answer, continuing, shown
    [answer({ blocks: 75, stratum: true }), false, 75],
    [answer({ blocks: 40, stratum: true }), false, 75], // a rig reconnected and its row began again
    [answer({ blocks: 76, stratum: true }), false, 76],
    [answer({}), false, 0], // nothing mines: the run has ended
    [answer({ blocks: 58, miner: 58 }), false, 58],
    [answer({ blocks: 0, miner: 0 }), false, 58], // the found-block line left the log's window
    [answer({}), true, 58], // the miner ended and waits to be started again
    [answer({ blocks: 0, miner: 0 }), false, 58], // started again: its own count begins at 0
    [answer({ blocks: 2, miner: 2 }), false, 60],
  ];
  let t = null;
  for (const [rec, continuing, want] of steps) {
    t = tallyBlocks(t, rec, continuing);
    assert.equal(t.shown, want, JSON.stringify(rec.sources.miner));
  }
});

test('blocks: the solo miner\'s share of the total is its own, the rest the bridge\'s', () => {
  let t = tallyBlocks(null, answer({ blocks: 10, miner: 4, stratum: true }));
  assert.deepEqual([t.runs.miner, t.runs.stratum, t.shown], [4, 6, 10]);
  t = tallyBlocks(t, answer({ blocks: 7, miner: 4, stratum: true }));
  assert.equal(t.shown, 10);
  // The bridge stops: its count stays in the run while the miner goes on.
  t = tallyBlocks(t, answer({ blocks: 5, miner: 5 }));
  assert.equal(t.shown, 11);
  // An answer without sources, or with odd figures, counts what it can.
  assert.equal(tallyBlocks(null, { blocks: 3, stratum: true }).shown, 3);
  assert.equal(tallyBlocks(null, { blocks: -3, stratum: true }).shown, 0);
  assert.equal(tallyBlocks(null, null).shown, 0);
});

test('a rig whose accepted shares stand still for 3 minutes reads "no shares since hh:mm"', () => {
  const t0 = new Date(2026, 0, 5, 14, 0).getTime();
  const listing = (acc) => answer({ stratum: true, rigs: [rig('rig-a', acc), rig('rig-b', '5/0/0')] });
  let shares = trackShares(new Map(), listing('120/0/0'), t0);
  shares = trackShares(shares, listing('121/0/0'), t0 + 60_000);
  shares = trackShares(shares, listing('121/0/0'), t0 + 60_000 + STALL_MS - 1);
  assert.equal(stallText(shares, 'rig-a', t0 + 60_000 + STALL_MS - 1), '');
  assert.equal(stallText(shares, 'rig-b', t0 + 60_000 + STALL_MS - 1), `no shares since ${hhmm(t0)}`);
  shares = trackShares(shares, listing('121/0/0'), t0 + 60_000 + STALL_MS);
  assert.equal(stallText(shares, 'rig-a', t0 + 60_000 + STALL_MS), `no shares since ${hhmm(t0 + 60_000)}`);
  // A share again clears it; a count that falls (the rig reconnected) is no new share.
  shares = trackShares(shares, listing('122/0/0'), t0 + 10 * 60_000);
  assert.equal(stallText(shares, 'rig-a', t0 + 10 * 60_000), '');
  shares = trackShares(shares, listing('3/0/0'), t0 + 14 * 60_000);
  assert.equal(stallText(shares, 'rig-a', t0 + 14 * 60_000), `no shares since ${hhmm(t0 + 10 * 60_000)}`);
  assert.equal(stallText(shares, 'nobody', t0 + 14 * 60_000), '');
});

test('shares: a table without a share column flags nobody; a stopped bridge forgets them all', () => {
  const bare = answer({ stratum: true, rigs: [{ worker: 'rig-c', hashrate: '1GH/s', columns: { uptime: '1m' } }] });
  bare.sources.stratum.headers = ['uptime'];
  assert.equal(trackShares(new Map(), bare, 0).size, 0);
  const odd = answer({ stratum: true, rigs: [rig('rig-d', 'n/a'), { worker: 7 }, null] });
  assert.equal(trackShares(new Map(), odd, 0).size, 0);
  const shares = trackShares(new Map(), answer({ stratum: true, rigs: [rig('rig-a', '1/0/0')] }), 0);
  assert.equal(shares.size, 1);
  assert.equal(trackShares(shares, answer({}), 1).size, 0);
});
