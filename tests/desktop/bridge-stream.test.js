// A long stream of answered calls through the real bridge: every answer is a value WebKit carries
// back to the page, and the app must still be there at the end. Answers made in a script context
// of the app's own corrupted WebKit's heap and ended the app within seconds (SIGTRAP in its
// allocator) after some thousands of such calls.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, log } from './harness.js';

const CALLS = 30000;
const BATCH = 50;

test('thirty thousand answered calls in a row leave the app answering', async () => {
  const app = await launchApp();
  try {
    let answered = 0;
    for (let sent = 0; sent < CALLS; sent += BATCH) {
      const r = await app.run(`const names = ['node_status', 'mining_status', 'lan_ip'];
        const out = await Promise.all(Array.from({ length: a[0] }, (_, i) => window.ovrel.invoke(names[i % 3], {})));
        return out.length;`, BATCH);
      assert.equal(r.rejected, undefined, `calls ${sent}..${sent + BATCH}: ${r.rejected}`);
      answered += r.value;
    }
    log(`${answered} calls answered`);
    assert.equal(answered, CALLS);
    assert.equal((await app.invoke('node_status')).value.running, false);
  } finally {
    await app.close();
  }
});
