// The AI worker in the real app, against a fake coordinator and fake model
// runners on loopback: the runner is reached through the native relay, the
// coordinator with the page's own requests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, useFolders, freePort, log, waitUntil, shotFile } from './harness.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';
import { startFakeCoordinator } from '../fixtures/fake-coordinator.js';
import { startFakeRunner } from '../fixtures/fake-model-runner.js';

const PW = 'Earn-on-desktop-7';
const LABEL_TASK = { ask: 'Sentiment?', input: 'Awful.', labels: ['Positive', 'Negative'], expect: 'Negative', fee: 0.123456 };
const folders = useFolders();
let ex;
let co;
let ollama;
let openai;
before(async () => {
  ex = await startFakeExplorer();
  co = await startFakeCoordinator();
  ollama = await startFakeRunner({ kind: 'ollama', models: ['tiny-test-model'], reply: 'I think it is NEGATIVE.' });
  openai = await startFakeRunner({ kind: 'openai', models: ['tiny-chat-model'], reply: '  Testville \n' });
});
after(async () => {
  await Promise.all([ex?.close(), co?.close(), ollama?.close(), openai?.close()]);
});

const text = (id) => `return document.getElementById('${id}').textContent`;
const textIs = (id, want) => `return document.getElementById('${id}').textContent === ${JSON.stringify(want)}`;
const shown = (id) => `return !document.getElementById('${id}').hidden`;
const ticked = "return document.getElementById('earn-toggle').checked";
// Sets a form field and fires its change event, as typing and leaving the field does.
const setField = (id, value) => `const el = document.getElementById('${id}'); el.value = ${JSON.stringify(value)};
  el.dispatchEvent(new Event('change'));`;
const setToggle = (on) => `const box = document.getElementById('earn-toggle'); box.checked = ${on};
  box.dispatchEvent(new Event('change'));`;
// Contributing: the switch-on text, or what the first tick (1.5 s later) put in its place.
const contributing = (model) => `return ['Contributing with ${model}.', 'Contributing. Waiting for tasks…',
  'Answering a task with ${model}…', 'Answer submitted, verifying with the quorum…'].includes(document.getElementById('earn-state').textContent)`;
const registrations = () => co.requests.filter((r) => r.path === '/v1/worker/register').map((r) => JSON.parse(r.body));


test('contributing: switch on, answer tasks through the relay, survive a slow model, resume after a restart', async () => {
  const env = { OVREL_API: ex.url, OVREL_EXPLORER: ex.url, OVREL_COORD: co.url };
  const closed = `http://127.0.0.1:${await freePort()}`;
  let addr;
  log('launch, open the Earn tab');
  const app = await launchApp({ folders, env });
  try {
    await app.eval("document.getElementById('nav-earn').click()");
    await app.waitFor(shown('tab-earn'));
    assert.equal(await app.eval(text('earn-state')), 'Off.');
    await app.waitFor(textIs('earn-coord', 'online'));
    assert.equal(await app.eval(text('earn-workers')), '3');
    assert.equal(await app.eval(text('earn-addr')), 'No wallet');

    log('switch on without a wallet: sent to the wallet tab');
    await app.eval(setToggle(true));
    await app.waitFor(textIs('toast', 'Open your wallet first, so your rewards have a home.'));
    assert.equal(await app.eval(shown('tab-wallet')), true);
    assert.equal(await app.eval(ticked), false);
    assert.equal(await app.eval("return localStorage.getItem('ovrel_earn')"), '0');

    log('create a wallet');
    await app.waitFor(shown('w-setup'));
    await app.eval(`for (const id of ['w-newpass', 'w-newpass2']) document.getElementById(id).value = arguments[0];
      document.getElementById('w-create-btn').click();`, PW);
    await app.waitFor(textIs('toast', 'Wallet created. Write down your recovery phrase now.'), { timeout: 90000 });
    addr = await app.eval(text('w-addr'));

    log('no runner listening: no model');
    await app.eval("document.getElementById('nav-earn').click()");
    await app.eval(setField('earn-base', closed));
    await app.waitFor(textIs('earn-model', 'none detected'));
    await app.eval(setToggle(true));
    await app.waitFor(textIs('earn-state',
      'No local model found. Start a model runner (Ollama, LM Studio, ...) and pick it above, then try again.'));
    assert.equal(await app.eval(ticked), false);
    assert.equal(registrations().length, 0);

    log('the fake Ollama: switch on, a task is answered, the earnings show');
    co.addTasks({ ...LABEL_TASK, taskId: 'label-1' });
    await app.eval(setField('earn-base', ollama.url));
    await app.waitFor(textIs('earn-model', 'tiny-test-model'));
    await app.eval(setToggle(true));
    await app.waitFor(contributing('tiny-test-model'), { timeout: 20000 });
    assert.equal(await app.eval("return localStorage.getItem('ovrel_earn')"), '1');
    assert.deepEqual(registrations().at(-1), { id: addr, miner: true, capabilities: ['text'] });
    await app.waitFor(textIs('earn-ovl', '0.1235'), { timeout: 20000 });
    assert.deepEqual(co.results, [{ token: 'tok-1', taskId: 'label-1', answer: 'Negative' }]);
    assert.equal(await app.eval(text('earn-tasks')), '1');
    assert.equal(await app.eval(text('earn-verified')), '1 verified');
    await app.waitFor(textIs('earn-worker', 'Connected'));
    assert.equal(await app.eval(text('earn-addr')), `${addr.slice(0, 20)}…${addr.slice(-6)}`);
    await app.screenshot(shotFile('ovrel-desktop-earn.png'));
    await app.eval("document.getElementById('earn-worker').scrollIntoView()");
    await app.screenshot(shotFile('ovrel-desktop-earn-network.png'));

    log('a slow model: the window keeps answering and no second task is fetched');
    ollama.set({ delayMs: 6000 });
    co.addTasks({ ...LABEL_TASK, taskId: 'slow-1' }, { ...LABEL_TASK, taskId: 'slow-2' });
    await waitUntil('the slow answer to start', () => ollama.inFlight === 1, { seen: () => ({ inFlight: ollama.inFlight }) });
    const slowStart = Date.now();
    assert.deepEqual(await app.invoke('stop_miner'), { value: 'stopped' });
    assert.equal(ollama.inFlight, 1, 'another command was answered while the model was still answering');
    assert.match(await app.eval(text('earn-state')), /^Answering a task with tiny-test-model…$/);
    await waitUntil('the first slow answer', () => co.results.length === 2, { seen: () => ({ results: co.results.length }) });
    const slowEnd = co.requests.findLast((r) => r.path === '/v1/worker/result').at;
    const nextDuring = co.requests.filter((r) => r.path === '/v1/worker/next' && r.at > slowStart && r.at < slowEnd);
    assert.equal(nextDuring.length, 0, 'no task fetched while one was being answered');
    await waitUntil('the second slow answer', () => co.results.length === 3, { seen: () => ({ results: co.results.length }) });
    assert.equal(ollama.maxInFlight, 1);
    assert.deepEqual(co.results.map((r) => r.taskId), ['label-1', 'slow-1', 'slow-2']);

    log('the fake OpenAI-compatible runner');
    await app.eval(setToggle(false));
    await app.waitFor(textIs('earn-state', 'Off.'));
    await app.waitFor(textIs('earn-worker', 'Not connected'));
    await app.eval(setField('earn-runner', 'openai'));
    assert.equal(await app.eval("return document.getElementById('earn-base').value"), '');
    await app.eval(setField('earn-base', openai.url));
    await app.waitFor(textIs('earn-model', 'tiny-chat-model'));
    co.addTasks({ taskId: 'open-1', ask: 'Capital of the test land?', input: '', expect: 'Testville', fee: 1.5 });
    await app.eval(setToggle(true));
    await waitUntil('the open task', () => co.results.some((r) => r.taskId === 'open-1'), { seen: () => co.results.map((r) => r.taskId) });
    assert.deepEqual(co.results.at(-1), { token: 'tok-2', taskId: 'open-1', answer: 'Testville' });
    assert.deepEqual(openai.chats().map((r) => r.path), ['/v1/chat/completions']);
    await app.waitFor(textIs('earn-ovl', '1.5'), { timeout: 20000 });
  } finally {
    await app.close();
  }

  log('restart with contributing saved: waits for the wallet, then resumes');
  const before = registrations().length;
  const again = await launchApp({ folders, env });
  try {
    assert.equal(await again.eval(ticked), true);
    assert.equal(await again.eval(text('earn-state')), 'Will resume when you open your wallet.');
    assert.equal(await again.eval("return localStorage.getItem('ovrel_earn')"), '1');
    assert.equal(registrations().length, before);
    await again.eval("document.getElementById('nav-wallet').click()");
    await again.waitFor(shown('w-unlock'));
    await again.eval(`document.getElementById('w-pass').value = arguments[0];
      document.getElementById('w-unlock-btn').click();`, PW);
    await again.waitFor(textIs('toast', 'Unlocked.'), { timeout: 90000 });
    await waitUntil('the worker to register again', () => registrations().length > before, { seen: () => ({ registrations: registrations().length, before }) });
    assert.deepEqual(registrations().at(-1), { id: addr, miner: true, capabilities: ['text'] });
    await again.waitFor(contributing('tiny-chat-model'));
    assert.equal(await again.eval(ticked), true);
    co.addTasks({ taskId: 'open-2', ask: 'Again?', input: '', expect: 'Testville', fee: 1 });
    await waitUntil('a task after resuming', () => co.results.some((r) => r.taskId === 'open-2'), { seen: () => co.results.map((r) => r.taskId) });
  } finally {
    await again.close();
  }
});
