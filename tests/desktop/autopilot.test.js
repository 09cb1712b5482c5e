// Mining that steps aside, in the real application under the X server: away-only mining paused
// by key presses (xdotool) and resumed after the idle time; a full-screen window of another
// program (the window manager's part played with xprop); the GPU handed to an Earn task and
// back, with the model unloaded; a card at 90 °C and at 70 °C. Each pause shows on the Mining
// card, the dashboard's mining card and the sidebar's sign; pictures of the paused states are
// kept where OVREL_SCREENSHOTS says. A log line per step.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { eventually, launchApp, useFolders, pidsOf, log, shotFile } from './harness.js';
import { otherWindow, sessionBus, windowIdOf } from './session-bus.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';
import { startFakeCoordinator } from '../fixtures/fake-coordinator.js';
import { startFakeRunner } from '../fixtures/fake-model-runner.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
const KEY = '0000000000000000000000000000000000000000000000000000000000000001';
const PW = 'Autopilot-rig-wallet-5';
const TASK = { ask: 'Sentiment?', input: 'Awful.', labels: ['Positive', 'Negative'], expect: 'Negative', fee: 0.5 };

const folders = useFolders();
let ex, co, runner, bus, app, other, argsFile, engine, tempFile;

before(async () => {
  folders.install('ovreld', readFileSync(join(FIXTURES, 'fake-ovreld'), 'utf8'));
  symlinkSync(join(FIXTURES, 'fake-ovrelminer'), join(folders.resources, 'bin', 'ovrelminer'));
  mkdirSync(join(folders.base, 'engines'));
  engine = join(folders.base, 'engines', 'other-miner');
  symlinkSync(join(FIXTURES, 'fake-pool-engine'), engine);
  argsFile = join(folders.base, 'mining-args.txt');
  cpSync(join(FIXTURES, 'hwmon'), join(folders.base, 'drm'), { recursive: true });
  tempFile = join(folders.base, 'drm', 'card0', 'device', 'hwmon', 'hwmon3', 'temp1_input');
  ex = await startFakeExplorer();
  co = await startFakeCoordinator();
  runner = await startFakeRunner({ kind: 'ollama', models: ['tiny-test-model'], reply: 'Negative' });
  // A bus with no screen saver on it: the X server is the one idle source.
  bus = await sessionBus();
  app = await launchApp({
    folders,
    env: {
      ...bus.env,
      OVREL_API: ex.url,
      OVREL_EXPLORER: ex.url,
      OVREL_COORD: co.url,
      OVREL_HWMON_DIR: join(folders.base, 'drm'),
      FAKE_OVRELD_INTERVAL_MS: '200',
      FAKE_MINING_ARGS_FILE: argsFile,
      FAKE_MINING_INTERVAL_MS: '300',
    },
  });
});

after(async () => {
  await other?.stop();
  await app?.close();
  await Promise.all([ex?.close(), co?.close(), runner?.close()]);
  await bus?.stop();
});

const text = (id) => app.eval('return document.getElementById(arguments[0]).textContent', id);
const click = (id) => app.eval('document.getElementById(arguments[0]).click()', id);
const setValue = (id, v) => app.eval('document.getElementById(arguments[0]).value = arguments[1]', id, v);
// A field set as typing and leaving it does.
const setField = (id, v) => app.eval(`const el = document.getElementById(arguments[0]); el.value = arguments[1];
  el.dispatchEvent(new Event('change'));`, id, v);
const setBox = (id, on) => app.eval(`const el = document.getElementById(arguments[0]); el.checked = arguments[1];
  el.dispatchEvent(new Event('change'));`, id, on);
const textIs = (id, want, timeout = 20000) => app.waitFor(
  `return document.getElementById(${JSON.stringify(id)}).textContent === ${JSON.stringify(want)}`, { timeout });
const toastIs = (t) => textIs('toast', t, 30000);
const starts = (program) => (existsSync(argsFile)
  ? readFileSync(argsFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l)).filter((s) => s.program === program) : []);
const xprop = (...args) => execFileSync('xprop', args);
// The n-th start of `program` (from 0), once the program has written it down.
async function nthStart(program, n) {
  assert.ok(await eventually(() => starts(program).length > n, { timeout: 15000 }), `start ${n} of ${program}`);
  return starts(program)[n];
}

// The three places a state shows, each drawn by its own screen.
async function shows(state, dot, timeout = 20000) {
  await textIs('ap-state', state, timeout);
  await textIs('d-mining', state);
  await textIs('m-state', state);
  assert.equal(await app.eval("return document.getElementById('d-mine-dot').className"), `dot ${dot}`);
  assert.equal(await app.eval("return document.getElementById('ap-state-dot').className"), `dot ${dot}`);
  const sign = await app.eval("return document.getElementById('nav-mining').className");
  return sign;
}

async function shot(name) {
  await app.eval("document.getElementById('ap-card').scrollIntoView({ block: 'center' })");
  await app.screenshot(shotFile(`autopilot-${name}.png`));
}

test('the GPU miner steps aside for the user, a full screen, an AI task and a hot card', async () => {
  log('open a wallet and start the solo miner');
  await click('nav-wallet');
  await click('w-show-import');
  await setValue('w-impkey', KEY);
  await setValue('w-imppass', PW);
  await click('w-import-btn');
  await toastIs('Wallet imported.');
  await click('nav-mining');
  assert.equal(await app.eval("return document.getElementById('ap-away').disabled"), false, 'the X server tells idle time');
  await click('m-gpu-start');
  await toastIs('Solo mining started. It begins once the node is synced.');
  await shows('Active', 'g');
  const minerArgs = (await nthStart('ovrelminer', 0)).args;

  log('away-only mining: a key press pauses the miner');
  await setField('ap-away-min', '1');
  await setBox('ap-away', true);
  execFileSync('xdotool', ['key', 'shift']);
  const awayText = 'Paused — you are using the computer (resumes after 1 idle minute)';
  const sign = await shows(awayText, 'a');
  assert.match(sign, /paused/, 'the sidebar\'s sign says paused');
  assert.equal((await pidsOf(join(folders.resources, 'bin', 'ovrelminer'))).length, 0, 'the miner was stopped');
  await shot('away');
  assert.match(await text('ap-events'), /Solo miner: Paused — you are using the computer/);

  log('a minute without input: the miner resumes with the same address');
  await shows('Active', 'g', 90000);
  assert.deepEqual((await nthStart('ovrelminer', 1)).args, minerArgs);
  await setBox('ap-away', false);

  log('a full-screen window of another program pauses it');
  await setBox('ap-fullscreen', true);
  other = await otherWindow();
  const otherId = await windowIdOf('other window');
  xprop('-id', otherId, '-f', '_NET_WM_STATE', '32a', '-set', '_NET_WM_STATE', '_NET_WM_STATE_FULLSCREEN');
  xprop('-root', '-f', '_NET_ACTIVE_WINDOW', '32x', '-set', '_NET_ACTIVE_WINDOW', otherId);
  await shows('Paused — a full-screen app is running', 'a');
  await shot('fullscreen');
  xprop('-id', otherId, '-remove', '_NET_WM_STATE');
  await shows('Active', 'g');
  await setBox('ap-fullscreen', false);

  log('a card at 90 °C pauses it, also while the window is hidden; at 70 °C it resumes');
  await setBox('ap-temp', true);
  const ourId = await windowIdOf('OVREL Desktop');
  execFileSync('xdotool', ['windowunmap', ourId]);
  writeFileSync(tempFile, '90000\n');
  assert.ok(await eventually(async () => (await pidsOf(join(folders.resources, 'bin', 'ovrelminer'))).length === 0,
    { timeout: 20000 }), 'the miner paused while no one could see the window');
  execFileSync('xdotool', ['windowmap', ourId]);
  await shows('Paused — GPU at 90 °C (limit 85 °C)', 'a');
  await textIs('ap-gpu', '90 °C · 173 W', 5000);
  await shot('temperature');
  await click('nav-dash');
  await app.screenshot(shotFile('autopilot-temperature-dashboard.png'));
  await click('nav-mining');
  writeFileSync(tempFile, '80000\n');
  await new Promise((r) => setTimeout(r, 4000));
  assert.equal(await text('ap-state'), 'Paused — GPU at 80 °C (limit 85 °C)', 'within 10 °C of the limit it waits');
  writeFileSync(tempFile, '70000\n');
  await shows('Active', 'g');
  await click('m-gpu-stop');
  await toastIs('Miner stopped.');

  log('the pool engine hands the GPU to an Earn task and takes it back after the answer');
  await click('mode-pool');
  await setValue('p-url', 'stratum+tcp://127.0.0.1:3333');
  await setValue('p-enginepath', engine);
  await click('p-start');
  await toastIs(`Engine started: ${engine}`);
  await shows('Active', 'g');
  const poolArgs = (await nthStart('other-miner', 0)).args;
  await click('nav-earn');
  await setField('earn-base', runner.url);
  await textIs('earn-model', 'tiny-test-model');
  runner.set({ delayMs: 5000 });
  co.addTasks({ ...TASK, taskId: 'gpu-1' });
  await setBox('earn-toggle', true);
  await click('nav-mining');
  await shows('Paused — the GPU is answering AI tasks', 'a');
  await shot('ai');
  assert.equal((await pidsOf(engine)).length, 0, 'the engine was stopped');
  await textIs('ap-state', 'Active', 60000);
  const answered = co.requests.findLast((r) => r.path === '/v1/worker/result').at;
  assert.ok(Date.now() - answered >= 29000, `it waited 30 s after the answer (${Date.now() - answered} ms)`);
  assert.deepEqual(runner.unloads(), [{ model: 'tiny-test-model', keep_alive: 0 }]);
  assert.deepEqual((await nthStart('other-miner', 1)).args, poolArgs);
  assert.equal(co.results.at(-1).taskId, 'gpu-1');
  await setBox('earn-toggle', false);
  await click('p-stop');
});
