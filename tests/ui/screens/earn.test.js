// The AI worker against a fake coordinator and a fake model runner on
// loopback, as in a browser (the page's own requests). Ticks are called by
// the test; the interval timers are only recorded.
import '../helpers/local-settings.js';
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { startFakeCoordinator } from '../../fixtures/fake-coordinator.js';
import { startFakeRunner } from '../../fixtures/fake-model-runner.js';
import { closeAccount, setSingleKey } from '../../../ui/services/account.js';
import * as worker from '../../../ui/services/earn.js';
import * as screen from '../../../ui/screens/earn/screen.js';
import { showNotices } from '../../../ui/screens/kit/notices.js';
import { wireEarnCard } from '../../../ui/screens/dashboard/earn-card.js';
import { wireSidebar } from '../../../ui/screens/sidebar/screen.js';

// The page shows the account's notices as toasts and tab switches, and the worker's on the Earn screen.
showNotices();
screen.showEarn();
wireEarnCard();
wireSidebar();
const earn = { ...worker, ...screen };

const { io, TEXT } = earn;
const IDS = ['toast', 'earn-toggle', 'earn-state', 'earn-runner', 'earn-base', 'earn-modelname', 'earn-key',
  'earn-tasks', 'earn-verified', 'earn-ovl', 'earn-addr', 'earn-model', 'earn-coord', 'earn-workers', 'earn-worker',
  'nav-earn-live', 'd-earn', 'd-earn-dot', 'd-earn-tasks', 'd-earn-ovl'];
const LABEL_TASK = { taskId: 't1', ask: 'Sentiment?', input: 'Awful.', labels: ['Positive', 'Negative'], expect: 'Negative', fee: 0.123456 };
const OPEN_TASK = { taskId: 't2', ask: 'Capital of the test land?', input: '', expect: 'Testville', fee: 1.5 };
const NOWHERE = 'http://127.0.0.1:9';

let doc;
let store;
let timers;
let co;
let rn;
const t = (id) => doc.els.get(id).textContent;
const el = (id) => doc.els.get(id);
const realIo = { ...io };

function form({ runner = 'ollama', base = rn?.url ?? '', model = '', key = '' } = {}) {
  el('earn-runner').value = runner;
  el('earn-base').value = base;
  el('earn-modelname').value = model;
  el('earn-key').value = key;
}

function openWallet() {
  return setSingleKey(new Uint8Array(32).fill(3)).primaryAddr;
}

const paths = () => co.requests.map((r) => r.path);

beforeEach(async () => {
  await earn.setEarn(false); // whatever an earlier test left on
  doc = fakeDocument(IDS);
  for (const id of ['earn-runner', 'earn-base', 'earn-modelname', 'earn-key']) el(id).value = '';
  el('earn-toggle').checked = false;
  globalThis.document = doc;
  store = new Map();
  timers = [];
  Object.assign(io, realIo, {
    storage: () => ({ getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, String(v)) }),
    setInterval: (fn, ms) => timers.push({ fn, ms }) - 1,
    clearInterval: () => {},
  });
  co = await startFakeCoordinator({ tasks: [] });
  rn = await startFakeRunner({ kind: 'ollama', models: ['tiny-test-model'], reply: 'Negative' });
  io.coord = co.url;
  form();
  closeAccount();
});

afterEach(async () => {
  await earn.setEarn(false);
  await co.close();
  await rn.close();
});

test('switching on without a wallet: the wallet message, the box unticked, "0" saved, nothing sent', async () => {
  await earn.setEarn(true);
  assert.equal(t('toast'), 'Open your wallet first, so your rewards have a home.');
  assert.equal(el('earn-toggle').checked, false);
  assert.equal(store.get('ovrel_earn'), '0');
  assert.equal(earn.earnState().earnOn, false);
  assert.deepEqual(paths(), []);
  assert.equal(rn.requests.length, 0);
});

test('switching on with no runner listening: the no-model text and "none detected"', async () => {
  openWallet();
  form({ base: NOWHERE, model: 'tiny-test-model' });
  await earn.setEarn(true);
  assert.equal(t('earn-state'), TEXT.noModel);
  assert.equal(t('earn-model'), 'none detected');
  assert.equal(el('earn-toggle').checked, false);
  assert.equal(store.get('ovrel_earn'), '0');
  assert.deepEqual(paths(), [], 'no registration without a model');
});

test('a typed model name wins over the listed ones', async () => {
  rn.set({ models: ['other-model'] });
  form({ model: '  tiny-test-model ' });
  assert.equal(await earn.earnDetectModel(), 'tiny-test-model');
  assert.equal(t('earn-model'), 'tiny-test-model');
  form({ model: '' });
  assert.equal(await earn.earnDetectModel(), 'other-model');
  rn.set({ models: [] });
  assert.equal(await earn.earnDetectModel(), null);
  assert.equal(t('earn-model'), 'none detected');
});

test('a silent coordinator at switch-on: the coordinator text, and off again', async () => {
  openWallet();
  io.coord = NOWHERE;
  await earn.setEarn(true);
  assert.equal(t('earn-state'), TEXT.noCoord);
  assert.equal(el('earn-toggle').checked, false);
  assert.equal(store.get('ovrel_earn'), '0');
});

test('on: registers under the wallet address, answers a label task, shows the earnings', async () => {
  const addr = openWallet();
  co.addTasks({ ...LABEL_TASK });
  await earn.setEarn(true);
  assert.equal(t('earn-state'), 'Contributing with tiny-test-model.');
  assert.equal(store.get('ovrel_earn'), '1');
  assert.deepEqual(timers.map((x) => x.ms), [1500, 8000]);
  assert.deepEqual(JSON.parse(co.requests[0].body), { id: addr, miner: true, capabilities: ['text'] });
  assert.equal(t('earn-worker'), 'Connected');
  assert.equal(t('earn-coord'), 'online');
  assert.equal(t('earn-workers'), '3');
  assert.equal(t('earn-addr'), addr.slice(0, 20) + '…' + addr.slice(-6));

  await earn.earnTick();
  assert.deepEqual(co.results, [{ token: 'tok-1', taskId: 't1', answer: 'Negative' }]);
  const chat = JSON.parse(rn.chats()[0].body);
  assert.equal(chat.model, 'tiny-test-model');
  assert.equal(chat.options.num_predict, 30);
  assert.ok(rn.requests.every((r) => r.auth === null), 'no Authorization header without a key');
  assert.equal(rn.chats()[0].contentType, 'application/json');
  assert.equal(chat.messages[0].content,
    'Task: Sentiment?\nInput: Awful.\nReply with exactly one of these labels and nothing else: Positive, Negative.');
  assert.equal(t('earn-state'), TEXT.submitted);
  assert.equal(t('earn-ovl'), '0.1235');
  assert.equal(t('earn-tasks'), '1');
  assert.equal(t('earn-verified'), '1 verified');

  await earn.earnTick();
  assert.equal(t('earn-state'), TEXT.waiting);
  const next = co.requests.filter((r) => r.path === '/v1/worker/next');
  assert.equal(next[0].query, '?token=tok-1');
});

test('an OpenAI-compatible runner with a key: its paths, its body and the bearer header', async () => {
  await rn.close();
  rn = await startFakeRunner({ kind: 'openai', models: ['tiny-test-model'], reply: '  Testville \n', key: 'sk-local' });
  form({ runner: 'openai', base: rn.url, key: ' sk-local ' });
  openWallet();
  co.addTasks({ ...OPEN_TASK });
  await earn.setEarn(true);
  await earn.earnTick();
  assert.deepEqual(rn.requests.map((r) => [r.method, r.path, r.auth]), [
    ['GET', '/v1/models', 'Bearer sk-local'], ['POST', '/v1/chat/completions', 'Bearer sk-local'],
  ]);
  assert.equal(rn.chats()[0].contentType, 'application/json');
  const chat = JSON.parse(rn.chats()[0].body);
  assert.equal(chat.max_tokens, 700);
  assert.equal(chat.messages[0].content, 'Capital of the test land?');
  assert.deepEqual(co.results[0], { token: 'tok-1', taskId: 't2', answer: 'Testville' });
  assert.equal(t('earn-ovl'), '1.5');
});

test('a failing or garbled model answers "__error__" and the worker goes on', async () => {
  openWallet();
  await earn.setEarn(true);
  for (const raw of ['not json', '']) {
    rn.set({ raw });
    co.addTasks({ ...LABEL_TASK, taskId: `t-${raw}` });
    await earn.earnTick();
    assert.equal(co.results.at(-1).answer, '__error__', JSON.stringify(raw));
  }
  await rn.close();
  co.addTasks({ ...OPEN_TASK });
  await earn.earnTick();
  assert.equal(co.results.at(-1).answer, '__error__');
  assert.equal(earn.earnState().earnOn, true);
  assert.equal(t('earn-state'), TEXT.submitted);
});

test('"unknown worker" renews the token and takes no task in that tick', async () => {
  openWallet();
  await earn.setEarn(true);
  co.forget();
  co.addTasks({ ...LABEL_TASK });
  await earn.earnTick();
  assert.equal(earn.earnState().earnToken, 'tok-2');
  assert.equal(co.results.length, 0);
  assert.equal(rn.chats().length, 0);
  await earn.earnTick();
  assert.deepEqual(co.results, [{ token: 'tok-2', taskId: 't1', answer: 'Negative' }]);
});

test('a coordinator gone while contributing: the retry text, still on, recovers', async () => {
  openWallet();
  await earn.setEarn(true);
  const url = co.url;
  io.coord = NOWHERE;
  await earn.earnTick();
  assert.equal(t('earn-state'), TEXT.unreachable);
  assert.equal(earn.earnState().earnOn, true);
  io.coord = url;
  await earn.earnTick();
  assert.equal(t('earn-state'), TEXT.waiting);
});

test('a silent coordinator is given up on after its time limit', async () => {
  openWallet();
  await earn.setEarn(true);
  co.set({ delayMs: 60000 });
  const limits = [];
  io.setTimeout = (fn, ms) => {
    limits.push(ms);
    return setTimeout(fn, 20);
  };
  await earn.earnTick();
  assert.equal(t('earn-state'), TEXT.unreachable);
  assert.deepEqual(limits, [earn.COORD_TIMEOUT_MS]);
});

test('one task at a time: ticks during a slow answer fetch nothing', async () => {
  openWallet();
  await earn.setEarn(true);
  rn.set({ delayMs: 300 });
  co.addTasks({ ...LABEL_TASK }, { ...LABEL_TASK, taskId: 't3' });
  const first = earn.earnTick();
  await new Promise((r) => setTimeout(r, 100));
  assert.equal(t('earn-state'), 'Answering a task with tiny-test-model…');
  await earn.earnTick();
  await earn.earnTick();
  await first;
  assert.equal(co.requests.filter((r) => r.path === '/v1/worker/next').length, 1);
  assert.equal(rn.maxInFlight, 1);
  assert.deepEqual(co.results.map((r) => r.taskId), ['t1']);
});

test('switching off while the model answers: nothing is submitted and the status stays "Off."', async () => {
  openWallet();
  await earn.setEarn(true);
  rn.set({ delayMs: 200 });
  co.addTasks({ ...LABEL_TASK });
  const tick = earn.earnTick();
  await new Promise((r) => setTimeout(r, 80));
  await earn.setEarn(false);
  assert.equal(store.get('ovrel_earn'), '0');
  await tick;
  assert.deepEqual(co.results, []);
  assert.equal(t('earn-state'), 'Off.');
  assert.equal(t('earn-worker'), 'Not connected');
});

test('earnings and health answers: only numbers count; a missing workers figure shows "-"', async () => {
  openWallet();
  co.addTasks({ ...LABEL_TASK });
  await earn.setEarn(true);
  await earn.earnTick();
  assert.equal(t('earn-ovl'), '0.1235');
  const w = co.workers.get('tok-1');
  w.earned = 'lots';
  w.verified = 'many';
  await earn.earnPollEarnings();
  assert.equal(t('earn-ovl'), '0.1235');
  assert.equal(t('earn-tasks'), '1');
  co.set({ health: { status: 'ok' } });
  await earn.earnHealth();
  assert.equal(t('earn-workers'), '-');
  io.coord = NOWHERE;
  await earn.earnHealth();
  assert.equal(t('earn-coord'), 'unreachable');
  assert.equal(t('earn-workers'), '-');
});

test('without a wallet address the worker registers as desktop- and a number', async () => {
  openWallet();
  await earn.setEarn(true);
  closeAccount(); // locking does not stop the worker
  co.forget();
  await earn.earnTick();
  const id = JSON.parse(co.requests.filter((r) => r.path === '/v1/worker/register').at(-1).body).id;
  assert.match(id, /^desktop-(0|[1-9]\d{0,5})$/);
  await earn.earnHealth();
  assert.equal(t('earn-addr'), 'No wallet');
});

test('saved as on at start-up: waits for a wallet, keeps "1", then resumes', async () => {
  store.set('ovrel_earn', '1');
  earn.resumeEarn();
  assert.equal(el('earn-toggle').checked, true);
  assert.equal(t('earn-state'), TEXT.resume);
  assert.equal(t('toast'), '', 'no wallet warning at start-up');
  assert.equal(store.get('ovrel_earn'), '1');
  assert.deepEqual(paths(), []);
  earn.earnAccountChanged(); // still no wallet
  assert.equal(t('earn-state'), TEXT.resume);

  openWallet();
  earn.earnAccountChanged();
  await new Promise((r) => setTimeout(r, 200));
  assert.equal(t('earn-state'), 'Contributing with tiny-test-model.');
  assert.equal(earn.earnState().earnOn, true);
  assert.equal(store.get('ovrel_earn'), '1');
});

test('saved as on, then switched off before a wallet opens: "0", and opening a wallet starts nothing', async () => {
  store.set('ovrel_earn', '1');
  earn.resumeEarn();
  await earn.setEarn(false);
  assert.equal(store.get('ovrel_earn'), '0');
  openWallet();
  earn.earnAccountChanged();
  await new Promise((r) => setTimeout(r, 50));
  assert.equal(earn.earnState().earnOn, false);
  assert.equal(t('earn-state'), 'Off.');
});

test('the runner form comes back after a restart; the API key does not', () => {
  store.set('ovrel_earn_runner', JSON.stringify({ runner: 'openai', base: 'http://127.0.0.1:8080', model: 'tiny-test-model', key: 'x' }));
  earn.restoreRunnerForm();
  assert.equal(el('earn-runner').value, 'openai');
  assert.equal(el('earn-base').value, 'http://127.0.0.1:8080');
  assert.equal(el('earn-base').placeholder, 'http://localhost:1234');
  assert.equal(el('earn-modelname').value, 'tiny-test-model');
  assert.equal(el('earn-key').value, '');
  for (const bad of ['{', '"text"', JSON.stringify({ runner: 'other', base: 7 })]) {
    form({ base: 'kept' });
    store.set('ovrel_earn_runner', bad);
    earn.restoreRunnerForm();
    assert.equal(el('earn-runner').value, 'ollama', bad);
    assert.equal(el('earn-base').value, 'kept', bad);
  }
});

test('while contributing: the sidebar sign and the dashboard card say so; off again, they do not', async () => {
  openWallet();
  co.addTasks({ ...LABEL_TASK });
  await earn.setEarn(true);
  assert.equal(el('nav-earn-live').hidden, false);
  assert.deepEqual([t('d-earn'), el('d-earn-dot').className], ['Contributing', 'dot g']);
  await earn.earnTick();
  assert.deepEqual([t('d-earn-tasks'), t('d-earn-ovl')], ['1', '0.1235 OVL']);
  await earn.setEarn(false);
  assert.equal(el('nav-earn-live').hidden, true);
  assert.deepEqual([t('d-earn'), el('d-earn-dot').className], ['Off', 'dot r']);
});
