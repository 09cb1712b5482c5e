// Pool engines that daemonize their worker, in the real app: one hands the worker to a session of
// its own and turns itself into a long sleep, one starts it in the background and exits at once.
// The page says mining while the worker mines, and Stop, the window's close and SIGTERM each end
// the worker; nothing of the engine is left.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, useFolders, pidsOf, eventually, log } from './harness.js';
import { appPid, dropDriver } from './app-process.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
// A raw key imports without an account scan: the quickest open wallet.
const KEY = '0000000000000000000000000000000000000000000000000000000000000001';
const PW = 'Mining-rig-wallet-3';
const launched = [];
let ex;

after(async () => {
  for (const { app, ended } of launched) await (ended() ? dropDriver(app) : app.close());
  await ex?.close();
});

async function launch(name) {
  ex ??= await startFakeExplorer();
  // Removed once the file's hooks have closed every app.
  const folders = useFolders();
  folders.install('ovreld', readFileSync(join(FIXTURES, 'fake-ovreld'), 'utf8'));
  mkdirSync(join(folders.base, 'engines'));
  const engine = join(folders.base, 'engines', name);
  symlinkSync(join(FIXTURES, name), engine);
  const app = await launchApp({
    folders,
    env: { OVREL_API: ex.url, OVREL_EXPLORER: ex.url, FAKE_OVRELD_INTERVAL_MS: '200', FAKE_MINING_INTERVAL_MS: '300' },
  });
  let gone = false;
  launched.push({ app, ended: () => gone });
  return { app, folders, engine, ended: () => { gone = true; } };
}

// The worker the engine named in its log (this launch's own, whatever other tests run).
async function workerOf(folders) {
  const logFile = join(folders.appData, 'logs', 'pool.log');
  let pid = null;
  await eventually(() => {
    const m = existsSync(logFile) && /^worker (\d+)$/m.exec(readFileSync(logFile, 'utf8'));
    if (m) pid = Number(m[1]);
    return pid !== null;
  });
  assert.ok(pid, 'the engine named its worker');
  return pid;
}

const runs = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0] !== 'Z';
  } catch {
    return false;
  }
};
// Children of `parent` that ended and were never collected.
function zombiesOf(parent) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const [state, ppid] = readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1].split(' ');
      if (state === 'Z' && Number(ppid) === parent) out.push(Number(d));
    } catch { /* gone meanwhile */ }
  }
  return out;
}
const engineRuns = async (engine) => (await pidsOf(engine)).length > 0;

for (const [name, leaderStays] of [['fake-engine-setsid', true], ['fake-engine-background', false]]) {
  test(`${name}: the page says mining while the worker runs; Stop and the window's close end it`, async () => {
    const { app, folders, engine, ended } = await launch(name);
    const text = (id) => app.eval('return document.getElementById(arguments[0]).textContent', id);
    const click = (id) => app.eval('document.getElementById(arguments[0]).click()', id);
    const setValue = (id, v) => app.eval('document.getElementById(arguments[0]).value = arguments[1]', id, v);
    const toastIs = (t) => app.waitFor(`return document.getElementById('toast').textContent === ${JSON.stringify(t)}`,
      { timeout: 30000 });
    const miningIs = (t) => app.waitFor(`return document.getElementById('d-mining').textContent === ${JSON.stringify(t)}`,
      { timeout: 20000 });

    log('import a key and set up the pool');
    await click('w-show-import');
    await setValue('w-impkey', KEY);
    await setValue('w-imppass', PW);
    await click('w-import-btn');
    await toastIs('Wallet imported.');
    await click('nav-mining');
    await click('mode-pool');
    await setValue('p-url', 'stratum+tcp://127.0.0.1:3333');
    await setValue('p-worker', 'rig7');
    await setValue('p-enginepath', engine);

    log('start the engine: its worker mines and the page says so');
    await click('p-start');
    await toastIs(`Engine started: ${engine}`);
    let worker = await workerOf(folders);
    assert.ok(runs(worker));
    await miningIs('Active');
    await app.waitFor("return document.getElementById('d-mine-detail').textContent === '95.5 MH/s'",
      { timeout: 20000 });
    if (!leaderStays) {
      assert.ok(await eventually(async () => !(await engineRuns(engine))), 'the engine script exits on its own');
    }
    // Two of the page's 4-second polls after that: still mining, since the worker still runs.
    await new Promise((r) => setTimeout(r, 9000));
    assert.ok(runs(worker));
    assert.equal(await text('d-mining'), 'Active');
    assert.equal((await app.invoke('mining_status')).value.miner, true);

    log('Stop ends the worker, and the page says so');
    await click('p-stop');
    await toastIs('Engine stopped.');
    assert.ok(await eventually(() => !runs(worker)), 'the worker outlived Stop');
    assert.ok(await eventually(async () => !(await engineRuns(engine))));
    await miningIs('Off');
    const appProcess = await appPid(folders);
    assert.ok(appProcess);
    assert.ok(await eventually(() => zombiesOf(appProcess).length === 0), 'a process of the engine was never collected');

    log('start again, then close the window');
    await click('p-start');
    await toastIs(`Engine started: ${engine}`);
    assert.ok(await eventually(async () => {
      const again = await workerOf(folders);
      return again !== worker && runs(again);
    }));
    worker = await workerOf(folders);
    await miningIs('Active');
    await app.close();
    ended();
    assert.ok(await eventually(() => !runs(worker)), 'the worker outlived the window');
    assert.ok(await eventually(async () => !(await engineRuns(engine))));
  });

  test(`${name}: SIGTERM ends the app and the worker`, async () => {
    const { app, folders, engine, ended } = await launch(name);
    assert.deepEqual(await app.invoke('start_pool_miner', { engine, args: ['--pool', '127.0.0.1:1'] }),
      { value: 'started' });
    const worker = await workerOf(folders);
    assert.ok(runs(worker));
    if (!leaderStays) assert.ok(await eventually(async () => !(await engineRuns(engine))));
    assert.equal((await app.invoke('mining_status')).value.miner, true);
    const pid = await appPid(folders);
    assert.ok(pid, 'the app process is found');
    log('send SIGTERM');
    process.kill(pid, 'SIGTERM');
    ended();
    assert.ok(await eventually(() => !runs(worker) && !runs(pid), { timeout: 5000, interval: 50 }),
      'the worker or the app still runs after SIGTERM');
    assert.ok(await eventually(async () => !(await engineRuns(engine))));
  });
}
