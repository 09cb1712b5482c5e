// A long stream of answered calls through the real bridge: every answer is a value WebKit carries
// back to the page, and the app must still be there at the end. Answers made in a script context
// of the app's own corrupted WebKit's heap and ended the app within seconds (SIGTRAP in its
// allocator) after some thousands of such calls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, log } from './harness.js';

const CALLS = 40000;
const BATCH = 20;
const NAMES = ['node_status', 'mining_status', 'lan_ip'];

test('forty thousand answered calls in a row leave the app answering', async () => {
  const app = await launchApp();
  try {
    let answered = 0;
    for (let sent = 0; sent < CALLS; sent += BATCH) {
      const calls = Array.from({ length: BATCH }, (_, i) => NAMES[(sent + i * 7) % NAMES.length]);
      const r = await app.run(`const out = await Promise.allSettled(a[0].map((name) => window.ovrel.invoke(name, {})));
        return out.filter((o) => o.status === 'fulfilled').length;`, calls);
      assert.equal(r.rejected, undefined, `after ${answered} answered calls: ${r.rejected}`);
      answered += r.value;
    }
    log(`${answered} calls answered`);
    assert.equal(answered, CALLS);
    assert.equal((await app.invoke('node_status')).value.running, false);
  } finally {
    await app.close();
  }
});
