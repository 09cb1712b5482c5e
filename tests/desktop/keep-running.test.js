// Keeping the miners running, against the local test network (build/ovrel-devnet) and its
// stand-in programs: a solo miner killed from outside is started again and its card shows how
// it ended and its last log lines; an engine that keeps failing is given up on after 5 restarts
// in an hour (the page's clock moved on, as only a WebDriver session may); the close button asks
// while mining runs (Cancel keeps everything, Close ends it); and the next start resumes what
// ran. Screenshots of the Autopilot card in each state are kept where OVREL_SCREENSHOTS says.
// Everything stays on 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { symlinkSync, existsSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { launchApp, useFolders, log, pidsOf, eventually, dataFolderFree, shotFile } from './harness.js';
import { STANDINS, startDevnet } from '../fixtures/devnet/start-devnet.js';
import { appPid, dropDriver } from './app-process.js';

const run = promisify(execFile);
const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
const KEY = '0000000000000000000000000000000000000000000000000000000000000003';
const PW = 'Keep-running-9';

const folders = useFolders();
const chainDir = join(folders.base, 'chain');
const miner = join(folders.resources, 'bin', 'ovrelminer');
const failing = join(folders.base, 'failing-engine');
let devnet;
let app;

before(async () => {
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    assert.ok(existsSync(join(STANDINS, name)), `${name} stand-in is built`);
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  // An engine that cannot reach its pool and gives up at once, as a misconfigured one does.
  writeFileSync(failing, '#!/bin/sh\necho "engine 1.0 (other-miner)"\necho "connecting to $2"\n'
    + 'echo "error: pool refused the login" >&2\nexit 3\n');
  chmodSync(failing, 0o755);
  devnet = await startDevnet({ dataDir: chainDir, blockMs: 250 });
});

after(async () => {
  await app?.close();
  for (const p of [miner, failing]) for (const pid of await pidsOf(p)) process.kill(pid, 'SIGKILL');
  await devnet?.stop();
});

const env = () => ({
  OVREL_API: devnet.explorer,
  OVREL_EXPLORER: devnet.explorer,
  OVREL_COORD: devnet.coordinator,
  OVREL_PUBLIC_IP_URL: `${devnet.explorer}/devnet/ip`,
  OVREL_DEVNET_URL: devnet.explorer,
});
const toastIs = (t) => app.waitForText('toast', t, { timeout: 30000 });
const card = () => app.eval(`const q = (s) => document.querySelector(s);
  return { state: q('#ap-state').textContent, tone: q('#ap-state-dot').className,
    programs: [...document.querySelectorAll('#ap-programs .ap-program')].map((p) => ({ role: p.dataset.role,
      end: p.querySelector('.ap-end')?.textContent ?? '', restarts: p.querySelector('.ap-restarts').textContent,
      lines: [...p.querySelectorAll('.ap-log li')].map((l) => l.textContent) })),
    events: [...document.querySelectorAll('#ap-events li')].map((l) => l.textContent) };`);
const states = () => app.eval(`const t = (id) => document.getElementById(id);
  return { mining: t('m-state').textContent, miningAmber: t('m-state').classList.contains('restarting'),
    dash: t('d-mining').textContent, dashDot: t('d-mine-dot').className,
    sign: !t('nav-mining-live').hidden && t('nav-mining-live').classList.contains('restarting') };`);
async function shot(name) {
  await app.eval("document.getElementById('ap-card').scrollIntoView({ block: 'start' })");
  return app.screenshot(shotFile(`ovrel-autopilot-${name}.png`));
}
async function windowId() {
  const pid = await appPid(folders);
  const { stdout } = await run('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '^OVREL Desktop$']);
  return stdout.trim().split('\n')[0];
}
const askToClose = async () => run('/usr/bin/python3', [join(FIXTURES, 'close-window.py'), await windowId()]);

test('keep it running: a killed miner comes back, a failing engine is given up on, the close question, resume', async () => {
  app = await launchApp({ folders, env: env() });
  log('import a key; the Autopilot card reads its defaults');
  await app.click('nav-wallet');
  await app.click('w-show-import');
  await app.eval(`document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY, PW);
  await toastIs('Wallet imported.');
  await app.click('nav-mining');
  assert.deepEqual(await app.eval(`return ['ap-restart', 'ap-restart-node', 'ap-restart-miner', 'ap-restart-stratum',
    'ap-restart-pool', 'ap-ask-close', 'ap-resume-start'].map((id) => document.getElementById(id).checked)`),
  [true, true, true, true, true, true, false]);
  assert.equal(await app.eval('return document.getElementById("ap-card").querySelector("#ap-keep") !== null'), true);
  assert.equal(await app.eval('return typeof window.ovrelTestClock?.advance'), 'function', 'a WebDriver session has the test clock');

  log('solo mining; the miner is killed from outside');
  await app.click('m-gpu-start');
  await toastIs('Solo mining started. It begins once the node is synced.');
  await app.waitForText('m-state', 'Active', { timeout: 60000 });
  // Its log has a few report lines by now.
  await app.waitFor("return /hash rate/.test(document.getElementById('m-sources').textContent) || true");
  assert.ok(await eventually(async () => (await pidsOf(miner)).length === 1, { timeout: 20000 }));
  const [first] = await pidsOf(miner);
  await new Promise((r) => setTimeout(r, 5000));
  process.kill(first, 'SIGKILL');
  await app.waitFor("return document.getElementById('ap-state').textContent.startsWith('Solo miner · Restarting in ')",
    { timeout: 15000 });
  const waiting = await card();
  assert.match(waiting.state, /^Solo miner · Restarting in \d+ s \(ended with signal 9 \(SIGKILL\)\)$/);
  assert.equal(waiting.tone, 'dot a');
  const [prog] = waiting.programs;
  assert.equal(prog.role, 'miner');
  assert.match(prog.end, /^Last end: signal 9 \(SIGKILL\) at \d\d:\d\d:\d\d$/);
  assert.ok(prog.lines.length >= 1 && prog.lines.length <= 3, JSON.stringify(prog.lines));
  assert.ok(prog.lines.some((l) => /hash rate is|Connected to the node|Found block/.test(l)), JSON.stringify(prog.lines));
  assert.match(waiting.events[0], /^\d\d:\d\d:\d\d Solo miner: Ended with signal 9 \(SIGKILL\)$/);
  assert.deepEqual(await states(), { mining: 'Restarting…', miningAmber: true, dash: 'Restarting…', dashDot: 'dot a', sign: true });
  await shot('restarting');

  log('started again after 10 s with the same address; the old log\'s lines stay on the card');
  assert.ok(await eventually(async () => {
    const pids = await pidsOf(miner);
    return pids.length === 1 && pids[0] !== first;
  }, { timeout: 30000 }));
  await app.waitFor("return document.getElementById('ap-state').textContent === 'Active'", { timeout: 10000 });
  const back = await card();
  assert.match(back.events[0], /Solo miner: Restarted \(1 in the last hour\)$/);
  assert.deepEqual(back.programs[0].lines, prog.lines);
  assert.equal(back.programs[0].restarts, 'Restarts in the last hour: 1');
  await app.waitForText('m-state', 'Active', { timeout: 60000 });
  await shot('restarted');

  log('an engine that keeps failing: given up on after 5 restarts in an hour');
  await app.click('mode-pool');
  await app.eval(`document.getElementById('p-url').value = 'stratum+tcp://127.0.0.1:9';
    document.getElementById('p-enginepath').value = arguments[0];
    document.getElementById('p-start').click();`, failing);
  await app.waitFor("return document.getElementById('ask-ok') !== null", { timeout: 10000 });
  await app.click('ask-ok');
  await toastIs(`Engine started: ${failing}`);
  const poolRestarts = (n) => `return document.querySelector('#ap-programs [data-role="pool"] .ap-restarts')
    ?.textContent === 'Restarts in the last hour: ${n}'`;
  for (let i = 0; i < 5; i++) {
    await app.waitFor("return document.getElementById('ap-state').textContent.startsWith('Pool engine · Restarting in ')",
      { timeout: 20000 });
    if (i === 1) await shot('failing');
    // The wait is minutes long: the test moves the page's clock past it.
    await app.eval('window.ovrelTestClock.advance(5 * 60 * 1000 + 1000)');
    await app.waitFor(poolRestarts(i + 1), { timeout: 10000 });
  }
  await app.waitFor("return document.getElementById('ap-state').textContent === 'Pool engine · Stopped after 5 restarts in an hour'",
    { timeout: 20000 });
  const gaveUp = await card();
  assert.equal(gaveUp.tone, 'dot r');
  const pool = gaveUp.programs.find((p) => p.role === 'pool');
  assert.equal(pool.restarts, 'Restarts in the last hour: 5');
  assert.match(pool.end, /^Last end: exit status 3 at /);
  assert.deepEqual(pool.lines, ['engine 1.0 (other-miner)', 'connecting to OVREL', 'error: pool refused the login']);
  assert.match(gaveUp.events[0], /Pool engine: Stopped after 5 restarts in an hour$/);
  assert.equal(gaveUp.events.filter((e) => /Pool engine: Failed to start \(exit status 3\)$/.test(e)).length, 6);
  await app.eval('window.ovrelTestClock.advance(10 * 60 * 1000)');
  await new Promise((r) => setTimeout(r, 3000));
  assert.equal((await pidsOf(failing)).length, 0, 'nothing more is started');
  await app.click('mode-solo');
  await shot('gave-up');

  log('the close button asks while mining runs: Cancel keeps everything running');
  await app.click('ap-resume-start');
  await askToClose();
  await app.waitFor("return document.getElementById('close-ask')?.open === true", { timeout: 10000 });
  assert.equal(await app.eval('return document.activeElement.id'), 'close-cancel', 'Cancel is focused');
  assert.equal(await app.eval("return document.querySelector('#close-ask p').textContent"), 'Mining is running. Close and stop it?');
  await app.screenshot(shotFile('ovrel-autopilot-close-question.png'));
  await app.click('close-cancel');
  await new Promise((r) => setTimeout(r, 4000));
  assert.notEqual(await appPid(folders), null, 'the app still runs');
  const [stillMining] = await pidsOf(miner);
  assert.ok(stillMining, 'the miner still runs');

  log('Close ends the app and its programs');
  await askToClose();
  await app.waitFor("return document.getElementById('close-ask')?.open === true", { timeout: 10000 });
  await app.eval("document.getElementById('close-ok').click()");
  assert.ok(await eventually(async () => (await appPid(folders)) === null && dataFolderFree(folders), { timeout: 20000 }));
  await dropDriver(app);
  app = null;
  assert.ok(await eventually(async () => (await pidsOf(miner)).length === 0));

  log('the next start resumes the node and, once the wallet is open, the solo miner');
  app = await launchApp({ folders, env: env() });
  await app.click('nav-wallet');
  await app.waitFor("return !document.getElementById('w-unlock').hidden", { timeout: 15000 });
  await new Promise((r) => setTimeout(r, 2000));
  assert.equal((await pidsOf(miner)).length, 0, 'the miner waits for the wallet');
  await app.eval(`document.getElementById('w-pass').value = arguments[0];
    document.getElementById('w-unlock-btn').click();`, PW);
  assert.ok(await eventually(async () => (await pidsOf(miner)).length === 1, { timeout: 30000 }));
  await app.click('nav-mining');
  await app.waitForText('m-state', 'Active', { timeout: 60000 });
  assert.equal(await app.eval("return document.getElementById('ap-resume-start').checked"), true);
  await shot('resumed');
});
