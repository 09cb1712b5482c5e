import '../helpers/local-settings.js';
import { test, describe, beforeEach, afterEach, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  io, apiGet, getBalance, getBalanceRetry, getUtxos, getDag, getBlueScore, getHistory, submitTx,
} from '../../../ui/services/explorer.js';
import { MAX_ANSWER_BYTES } from '../../../ui/services/explorer.js';
import { startFakeExplorer, unreachable } from '../../fixtures/fake-explorer.js';
import http from 'node:http';

const real = { ...io };
afterEach(() => Object.assign(io, real));

// A scripted network and clock: each fetch takes the next step of `steps`
// (a status with a body, or a thrown error); waits and
// time-out timers are recorded instead of spent.
function script(steps) {
  const log = { urls: [], sleeps: [], timers: [], cleared: 0, order: [] };
  let n = 0;
  io.base = 'http://127.0.0.1:9';
  io.sleep = async (ms) => { log.sleeps.push(ms); log.order.push(`sleep ${ms}`); };
  io.setTimeout = (fn, ms) => { log.timers.push(ms); return { fn }; };
  io.clearTimeout = () => { log.cleared++; log.order.push('clear'); };
  io.fetch = (url, init) => {
    log.urls.push(url);
    const step = steps[Math.min(n++, steps.length - 1)];
    if (step instanceof Error) return Promise.reject(step);
    return Promise.resolve({
      status: step.status ?? 200,
      text: async () => { log.order.push('body'); return step.body; },
    });
  };
  return log;
}

describe('apiGet retry and time-out schedule', () => {
  test('three tries, waiting 300 then 600 ms, then the last failure', async () => {
    const log = script([{ status: 503, body: '{}' }, { status: 502, body: '{}' }, { status: 500, body: '{}' }]);
    await assert.rejects(apiGet('/info/blockdag'), { message: 'HTTP 500' });
    assert.deepEqual(log.sleeps, [300, 600]);
    assert.deepEqual(log.urls, Array(3).fill('http://127.0.0.1:9/info/blockdag'));
    assert.deepEqual(log.timers, [10000, 10000, 10000]);
  });

  test('a success ends the tries; a body that is not JSON is a failed try', async () => {
    const log = script([{ body: '<html>busy</html>' }, { body: '{"virtualDaaScore": 18446744073709551615}' }]);
    assert.deepEqual(await apiGet('/info/blockdag'), { virtualDaaScore: 18446744073709551615n });
    assert.deepEqual(log.sleeps, [300]);
  });

  test('network errors are retried too', async () => {
    const log = script([new TypeError('Failed to fetch'), { body: '{"a":1}' }]);
    assert.deepEqual(await apiGet('/x'), { a: 1 });
    assert.deepEqual(log.sleeps, [300]);
  });

  test('the time limit covers the body as well as the head', async () => {
    const log = script([{ body: '{"a":1}' }]);
    await apiGet('/x');
    // The timer is cancelled only once the whole body is in.
    assert.deepEqual(log.order, ['body', 'clear']);
  });

  test('a hanging request is aborted when its timer fires, with the caller\'s limits', async () => {
    const fired = [];
    io.base = 'http://127.0.0.1:9';
    io.sleep = async (ms) => { fired.push(`sleep ${ms}`); };
    io.setTimeout = (fn, ms) => { fired.push(`timer ${ms}`); queueMicrotask(fn); return 1; };
    io.clearTimeout = () => {};
    io.fetch = (_url, init) => new Promise((_r, reject) =>
      init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))));
    await assert.rejects(getUtxos('ovrel:abc'), { message: 'Timed out after 30000 ms' });
    assert.deepEqual(fired, ['timer 30000', 'sleep 300', 'timer 30000']);
  });

  test('getBalanceRetry: six calls of three tries, 350 × i ms between calls', async () => {
    const log = script([{ status: 503, body: '{}' }]);
    await assert.rejects(getBalanceRetry('ovrel:abc'), { message: 'HTTP 503' });
    assert.equal(log.urls.length, 18);
    assert.deepEqual(log.sleeps, [
      300, 600, 350, 300, 600, 700, 300, 600, 1050, 300, 600, 1400, 300, 600, 1750, 300, 600,
    ]);
  });

  test('getBalanceRetry returns as soon as a call succeeds', async () => {
    const log = script([{ status: 503, body: '' }, { status: 503, body: '' }, { status: 503, body: '' },
      { body: '{"balance":"123"}' }]);
    assert.equal(await getBalanceRetry('ovrel:abc'), 123n);
    assert.deepEqual(log.sleeps, [300, 600, 350]);
  });

  test('the submit is posted once, with no time-out', async () => {
    const log = script([{ status: 500, body: 'Internal Server Error' }]);
    assert.deepEqual(await submitTx('{"transaction":{}}'), { ok: false, status: 500, record: {} });
    assert.equal(log.urls.length, 1);
    assert.deepEqual(log.timers, []);
  });
});

describe('explorer calls against a local fake', () => {
  const A = 'ovrel:qpz0cwwx9kn6a3gz4qsr3jznphd8lwm9tx0zhpq2mzqtfkz8fx8tqu3aylj5x';
  let ex;
  before(async () => { ex = await startFakeExplorer(); });
  after(() => ex.close());
  beforeEach(() => {
    io.base = ex.url;
    io.sleep = async () => {}; // keep the retry schedule, skip the waiting
    ex.requests.length = 0;
    ex.set({ balances: {}, utxos: {}, history: {}, dag: { virtualDaaScore: 900, difficulty: 12.5 },
      dagText: null, blueScoreStatus: 200, failFirst: 0, status: 0, submit: null });
  });

  test('balances are exact BigInt, whether sent as numbers or text', async () => {
    ex.set({ balances: { [A]: 18446744073709551615n, 'ovrel:b': '250000000' } });
    assert.equal(await getBalance(A), 18446744073709551615n);
    assert.equal(await getBalance('ovrel:b'), 250000000n);
    assert.equal(ex.requests[0].path, `/addresses/${encodeURIComponent(A)}/balance`);
  });

  test('a balance that is not an integer fails the call', async () => {
    ex.set({ balances: { [A]: 1.5 } });
    await assert.rejects(getBalance(A), /malformed balance/);
  });

  test('coins come with BigInt amount and DAA score, other fields as served', async () => {
    const coin = (amount, daa) => ({
      outpoint: { transactionId: 'ab'.repeat(32), index: 1 },
      utxoEntry: { amount, blockDaaScore: daa, isCoinbase: false,
        scriptPublicKey: { scriptPublicKey: `20${'11'.repeat(32)}ac`, version: 0 } },
    });
    ex.set({ utxos: { [A]: [coin('18446744073709551615', 700), coin(5000, '800')] } });
    const list = await getUtxos(A);
    assert.deepEqual(list.map((c) => [c.utxoEntry.amount, c.utxoEntry.blockDaaScore]),
      [[18446744073709551615n, 700n], [5000n, 800n]]);
    assert.deepEqual(list[0].outpoint, { transactionId: 'ab'.repeat(32), index: 1 });
    assert.equal(list[0].utxoEntry.scriptPublicKey.version, 0);
  });

  test('getDag needs a DAA score', async () => {
    ex.set({ dagText: '{"virtualDaaScore":18446744073709551615,"difficulty":1234567.5}' });
    assert.deepEqual(await getDag(), { virtualDaaScore: 18446744073709551615n, difficulty: 1234567.5 });
    for (const dag of [{ difficulty: 5 }, { virtualDaaScore: null }, { virtualDaaScore: 'soon' }]) {
      ex.set({ dagText: null, dag });
      await assert.rejects(getDag(), { message: 'Explorer sent no DAA score.' }, JSON.stringify(dag));
    }
  });

  test('getBlueScore gives null on any failure', async () => {
    ex.set({ blueScore: 80512345 });
    assert.equal(await getBlueScore(), 80512345n);
    ex.set({ blueScoreStatus: 500 });
    assert.equal(await getBlueScore(), null);
    assert.equal(ex.requests.length, 4, 'one success, then three tries');
  });

  test('getHistory pages with the fixed query and exact amounts; failure gives null', async () => {
    const txs = Array.from({ length: 20 }, (_, i) => ({
      transaction_id: `t${i}`, block_time: 1700000000000 + i,
      outputs: [{ script_public_key_address: A, amount: '18446744073709551615' }],
      inputs: [{ previous_outpoint_address: 'ovrel:other', previous_outpoint_amount: 7 }],
    }));
    ex.set({ history: { [A]: txs } });
    const page2 = await getHistory(A, 15);
    assert.deepEqual(page2.map((t) => t.transaction_id), ['t15', 't16', 't17', 't18', 't19']);
    assert.equal(page2[0].outputs[0].amount, 18446744073709551615n);
    assert.equal(page2[0].inputs[0].previous_outpoint_amount, 7n);
    assert.equal(ex.requests[0].query, '?limit=15&offset=15&resolve_previous_outpoints=light');
    ex.set({ status: 404 });
    assert.equal(await getHistory(A, 0), null);
  });

  test('submit: the body goes out verbatim; the answer says accepted or rejected', async () => {
    const body = '{"transaction":{"outputs":[{"amount":18446744073709551615}]}}';
    assert.deepEqual(await submitTx(body), { ok: true, status: 200, record: { transactionId: 'ab'.repeat(32) } });
    assert.equal(ex.requests.at(-1).body, body);
    ex.set({ submit: () => ({ status: 400, body: { detail: 'orphan transaction' } }) });
    assert.deepEqual(await submitTx(body), { ok: false, status: 400, record: { detail: 'orphan transaction' } });
    ex.set({ submit: () => ({ status: 200, body: 'accepted' }) });
    assert.deepEqual(await submitTx(body), { ok: true, status: 200, record: {} });
  });

  test('an unreachable service fails after its tries', async () => {
    io.base = await unreachable();
    const waits = [];
    io.sleep = async (ms) => { waits.push(ms); };
    await assert.rejects(getDag(), TypeError);
    assert.deepEqual(waits, [300, 600]);
  });
});

// An explorer stand-in that sends its head at once and then the body one byte every `everyMs`:
// it never finishes within any sane limit. It notes, per request, when the caller hung up.
async function startTrickler(body, everyMs) {
  const seen = [];
  const server = http.createServer((req, res) => {
    const at = { start: Date.now(), hungUp: null, sent: 0 };
    seen.push(at);
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.flushHeaders();
    const tick = setInterval(() => {
      if (at.sent === body.length) {
        clearInterval(tick);
        res.end();
        return;
      }
      res.write(body[at.sent++]);
    }, everyMs);
    res.on('close', () => {
      clearInterval(tick);
      at.hungUp = Date.now();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    seen,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

describe('answers that never end', () => {
  test('a body sent one byte every 2 s fails each try at its limit, and the tries and pauses follow', async () => {
    const body = '{"virtualDaaScore": 900, "difficulty": 1}';
    const slow = await startTrickler(body, 2000);
    io.base = slow.url;
    const pauses = [];
    io.sleep = (ms) => { pauses.push(ms); return new Promise((r) => setTimeout(r, ms)); };
    try {
      const started = Date.now();
      await assert.rejects(apiGet('/info/blockdag', { timeout: 3000 }), { message: 'Timed out after 3000 ms' });
      const took = Date.now() - started;
      assert.equal(slow.seen.length, 3, 'three tries');
      assert.deepEqual(pauses, [300, 600]);
      // The last hang-up reaches the server a moment after the caller gave up.
      for (let i = 0; i < 50 && slow.seen.some((at) => at.hungUp === null); i++) await new Promise((r) => setTimeout(r, 20));
      for (const at of slow.seen) {
        // Hung up before the body was through: the limit cut it, not the end of the body.
        assert.ok(at.hungUp !== null && at.sent < body.length, JSON.stringify(at));
      }
      // Whole body: over 80 s per try. Three tries at their limit and two pauses end long before.
      assert.ok(took < 2 * body.length * 1000, `took ${took} ms`);
    } finally {
      await slow.close();
    }
  });

  test('an answer over the size limit is cut off; a list of 800 coins is far within it', async () => {
    const coin = (i) => ({
      address: 'ovrel:qpz0cwwx9kn6a3gz4qsr3jznphd8lwm9tx0zhpq2mzqtfkz8fx8tqu3aylj5x',
      outpoint: { transactionId: i.toString(16).padStart(64, 'a'), index: i },
      utxoEntry: { amount: '18446744073709551615', blockDaaScore: '81234567', isCoinbase: false,
        scriptPublicKey: { scriptPublicKey: `20${'11'.repeat(32)}ac`, version: 0 } },
    });
    const eightHundred = JSON.stringify(Array.from({ length: 800 }, (_, i) => coin(i)));
    assert.ok(eightHundred.length * 20 < MAX_ANSWER_BYTES, `800 coins take ${eightHundred.length} bytes`);

    const huge = http.createServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      const chunk = Buffer.alloc(1024 * 1024, 0x20);
      let left = 64;
      const more = () => {
        while (left > 0 && res.write(chunk)) left--;
        if (left === 0) res.end();
      };
      res.on('drain', more);
      more();
    });
    await new Promise((resolve) => huge.listen(0, '127.0.0.1', resolve));
    io.base = `http://127.0.0.1:${huge.address().port}`;
    io.sleep = async () => {};
    try {
      await assert.rejects(apiGet('/addresses/a/utxos', { tries: 2 }), { message: `The answer is larger than ${MAX_ANSWER_BYTES} bytes` });
    } finally {
      huge.closeAllConnections();
      await new Promise((resolve) => huge.close(resolve));
    }
  });
});
