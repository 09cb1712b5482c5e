// A miner that an earlier run left going: the app, killed outright and started again, takes the
// engine back, and its first screen (the dashboard) says "Active" with the engine's rate, the
// sidebar's sign lit, within one poll and without the Mining tab ever opened. When the engine then
// ends by itself, the desktop is told, still without the Mining tab.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, useFolders, pidsOf, eventually, log, dataFolderFree } from './harness.js';
import { appPid, dropDriver } from './app-process.js';
import { notificationServer, otherWindow, sessionBus } from './session-bus.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
const folders = useFolders();
let bus;
let server;
let other;
let app;
before(async () => {
  bus = await sessionBus();
  server = await notificationServer(bus.env, join(folders.base, 'notifications.jsonl'));
  other = await otherWindow();
});
after(async () => {
  await app?.close();
  for (const pid of await pidsOf(engine)) process.kill(pid, 'SIGKILL');
  await other?.stop();
  await server?.stop();
  await bus?.stop();
});

mkdirSync(join(folders.base, 'engines'));
const engine = join(folders.base, 'engines', 'other-miner');
symlinkSync(join(FIXTURES, 'fake-pool-engine'), engine);
const env = () => ({ FAKE_MINING_INTERVAL_MS: '300', ...bus.env });

const dashboard = async () => app.eval(`const t = (id) => document.getElementById(id).textContent;
  return { tab: document.getElementById('nav-dash').getAttribute('aria-current'), mining: t('d-mining'),
    detail: t('d-mine-detail'), dot: document.getElementById('d-mine-dot').className,
    sign: !document.getElementById('nav-mining-live').hidden,
    miningTabOpened: !document.getElementById('tab-mining').hidden };`);

test('a pool engine left running is shown on the dashboard at the next start, and its end is told', async () => {
  log('start an engine, then kill the app outright');
  app = await launchApp({ folders, env: env() });
  assert.deepEqual(await app.invoke('start_pool_miner', { engine, args: ['-o', 'stratum+tcp://127.0.0.1:9'] }),
    { value: 'started' });
  assert.ok(await eventually(async () => (await pidsOf(engine)).length === 1));
  const [worker] = await pidsOf(engine);
  process.kill(await appPid(folders), 'SIGKILL');
  assert.ok(await eventually(async () => (await appPid(folders)) === null && dataFolderFree(folders)));
  await dropDriver(app);
  app = null;
  assert.deepEqual(await pidsOf(engine), [worker], 'the engine outlived the app');

  log('start the app again: the dashboard shows the engine within one poll');
  app = await launchApp({ folders, env: env() });
  const startedAt = Date.now();
  await app.waitFor("return document.getElementById('d-mining').textContent === 'Active'", { timeout: 10000 });
  const waited = Date.now() - startedAt;
  const { detail, ...dash } = await dashboard();
  assert.deepEqual(dash, { tab: 'page', mining: 'Active', dot: 'dot g', sign: true, miningTabOpened: false },
    `after ${waited} ms`);
  assert.equal(detail, '95.5 MH/s', 'the engine\'s rate, in the unit it printed');
  await app.screenshot(join(folders.base, 'dashboard-taken-back.png'));

  log('another window takes the focus; the engine is killed from outside');
  await other.take();
  const probe = { kind: 'block', title: 'focus probe', body: '' };
  assert.ok(await eventually(async () => (await app.invoke('notify', probe)).value === 'sent', { timeout: 10000 }),
    'the window lost the focus');
  process.kill(worker, 'SIGKILL');
  const told = () => server.received().some((n) => n.summary === 'Pool engine stopped'
    && n.body === 'The pool engine ended without being stopped.');
  assert.ok(await eventually(told, { timeout: 20000 }), JSON.stringify(server.received()));
  await app.waitFor("return document.getElementById('d-mining').textContent === 'Off'", { timeout: 10000 });
  assert.equal((await dashboard()).miningTabOpened, false, 'the Mining tab was never opened');
});
