// The whole history read page after page: every page of every address, each transaction once,
// a failed page failing the whole read (an export must never end quietly short), Cancel honoured.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const { Cancelled, exportIo, stopper, wholeHistory } = await import('../../../ui/services/history-export.js');

const tx = (id, t) => ({ transaction_id: id, block_time: t, inputs: [], outputs: [] });

// An explorer that serves at most 3 a page whatever is asked, newest first.
function served(lists, { failAt = null } = {}) {
  const asked = [];
  exportIo.sleep = async () => {};
  exportIo.getHistoryPage = async (addr, offset, limit) => {
    asked.push([addr, offset]);
    if (failAt !== null && asked.length === failAt) throw new Error('HTTP 503');
    return (lists[addr] ?? []).slice(offset, offset + Math.min(limit, 3));
  };
  return asked;
}

test('every page of every address, each transaction once, newest first', async () => {
  const a = Array.from({ length: 7 }, (_, i) => tx(`a${i}`, 1000 - i));
  const shared = tx('both', 995);
  const asked = served({ A: [...a.slice(0, 5), shared, ...a.slice(5)], B: [shared, tx('b0', 2000)] });
  const progress = [];
  const txs = await wholeHistory(['A', 'B'], { onProgress: (p) => progress.push(p.count) });
  assert.deepEqual(txs.map((t) => t.transaction_id), ['b0', 'a0', 'a1', 'a2', 'a3', 'a4', 'both', 'a5', 'a6']);
  assert.deepEqual(asked, [['A', 0], ['A', 3], ['A', 6], ['A', 8], ['B', 0], ['B', 2]], 'a short page is not the end');
  assert.deepEqual(progress, [3, 6, 8, 10]);
});

test('a failed page fails the read; Cancel stops it between pages; `since` stops at old pages', async () => {
  served({ A: Array.from({ length: 9 }, (_, i) => tx(`a${i}`, 100 - i)) }, { failAt: 2 });
  await assert.rejects(wholeHistory(['A']), /HTTP 503/);

  const stop = stopper();
  const asked = served({ A: Array.from({ length: 9 }, (_, i) => tx(`a${i}`, 100 - i)) });
  await assert.rejects(wholeHistory(['A'], { stop, onProgress: () => stop.stop() }), Cancelled);
  assert.equal(asked.length, 1);

  const recent = served({ A: Array.from({ length: 9 }, (_, i) => tx(`a${i}`, 100 - 10 * i)) });
  const txs = await wholeHistory(['A'], { since: 75 });
  assert.equal(recent.length, 2, 'the page reaching past the window is the last one read');
  assert.equal(txs.length, 6);
});
