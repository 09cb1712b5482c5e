// The Mining screen in the real application against fake programs: the solo miner, the stratum
// bridge and a pool engine of the user's own start, show their figures and stop; the dashboard's
// mining card and the sidebar's sign follow; closing the window kills every mining child.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, useFolders, pidsOf, eventually, log, shotFile } from './harness.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
// A raw key imports without an account scan: the quickest open wallet.
const KEY = '0000000000000000000000000000000000000000000000000000000000000001';
const PW = 'Mining-rig-wallet-3';

let folders, ex, app, argsFile, engine;

before(async () => {
  folders = useFolders();
  folders.install('ovreld', readFileSync(join(FIXTURES, 'fake-ovreld'), 'utf8'));
  // The mining fakes share a module beside them, so they are linked rather than copied.
  symlinkSync(join(FIXTURES, 'fake-ovrelminer'), join(folders.resources, 'bin', 'ovrelminer'));
  symlinkSync(join(FIXTURES, 'fake-ovrel-stratum'), join(folders.resources, 'bin', 'ovrel-stratum'));
  mkdirSync(join(folders.base, 'engines'));
  engine = join(folders.base, 'engines', 'other-miner');
  symlinkSync(join(FIXTURES, 'fake-pool-engine'), engine);
  argsFile = join(folders.base, 'mining-args.txt');
  ex = await startFakeExplorer();
  app = await launchApp({
    folders,
    env: {
      OVREL_API: ex.url,
      OVREL_EXPLORER: ex.url,
      FAKE_OVRELD_INTERVAL_MS: '200',
      FAKE_MINING_ARGS_FILE: argsFile,
      FAKE_MINING_INTERVAL_MS: '300',
    },
  });
});

after(async () => {
  // A failed step leaves the window open.
  await app?.close();
  await ex?.close();
});

const text = (id) => app.eval('return document.getElementById(arguments[0]).textContent', id);
const cls = (id) => app.eval('return document.getElementById(arguments[0]).className', id);
const hidden = (id) => app.eval('return document.getElementById(arguments[0]).hidden', id);
const click = (id) => app.eval('document.getElementById(arguments[0]).click()', id);
const setValue = (id, v) => app.eval('document.getElementById(arguments[0]).value = arguments[1]', id, v);
const toastIs = (t) => app.waitFor(`return document.getElementById('toast').textContent === ${JSON.stringify(t)}`,
  { timeout: 30000 });
const figureIs = (t) => app.waitFor(`return document.getElementById('m-hashrate').textContent === ${JSON.stringify(t)}`,
  { timeout: 20000 });
const starts = () => (existsSync(argsFile)
  ? readFileSync(argsFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []);
const running = (path) => pidsOf(path);

async function dashCard() {
  return { mining: await text('d-mining'), dot: await cls('d-mine-dot'), detail: await text('d-mine-detail'),
    sign: !(await hidden('nav-mining-live')) };
}

test('solo, ASIC and pool mining start, report, stop; closing the window ends them all', async () => {
  log('no wallet: a start sends the user to the wallet');
  await click('nav-mining');
  assert.equal(await text('m-hashrate'), '0 H/s');
  assert.deepEqual(await dashCard(), { mining: 'Off', dot: 'dot r', detail: 'Solo or pool. ovHash.', sign: false });
  await click('m-gpu-start');
  await toastIs('Open your wallet first, so your rewards have a home.');
  assert.equal(await hidden('tab-wallet'), false);

  log('import a key');
  await click('w-show-import');
  await setValue('w-impkey', KEY);
  await setValue('w-imppass', PW);
  await click('w-import-btn');
  await toastIs('Wallet imported.');
  const addr = await text('w-addr');
  assert.match(addr, /^ovrel:/);

  log('solo: the node and the miner start, the figure shows');
  await click('nav-mining');
  await click('m-gpu-start');
  await toastIs('Solo mining started. It begins once the node is synced.');
  await figureIs('12.3 kH/s');
  const miner = starts().find((s) => s.program === 'ovrelminer');
  assert.deepEqual(miner.args, ['--rpcserver=127.0.0.1:22110', `--miningaddr=${addr}`]);
  assert.equal((await running(join(folders.resources, 'bin', 'ovreld'))).length, 1, 'the miner has its node');
  await app.waitFor("return document.getElementById('d-mining').textContent === 'Active'");
  assert.deepEqual(await dashCard(), { mining: 'Active', dot: 'dot g', detail: '12.3 kH/s', sign: true });
  await app.waitFor("return document.getElementById('m-sync').textContent === 'Synced'", { timeout: 20000 });
  await app.eval("document.getElementById('m-chart').scrollIntoView({ block: 'end' })");
  await app.screenshot(shotFile('ovrel-mining-solo.png'));

  log('ASIC: the bridge runs in its folder and its table wins');
  await click('m-asic-start');
  await toastIs('ASIC stratum running. Point your rigs at it once synced.');
  assert.equal(await hidden('m-stratum-box'), false);
  assert.match(await text('m-stratum-url'), /^stratum\+tcp:\/\/[0-9.]+:5555$/);
  await figureIs('2.50 GH/s');
  assert.deepEqual([await text('m-workers'), await text('m-blocks')], ['2', '3']);
  assert.equal(statSync(join(folders.appData, 'stratum', 'config.yaml')).size, 126);
  assert.equal(starts().find((s) => s.program === 'ovrel-stratum').cwd, join(folders.appData, 'stratum'));
  assert.equal((await running(join(folders.resources, 'bin', 'ovreld'))).length, 1, 'still one node');
  await app.eval("document.getElementById('m-chart').scrollIntoView({ block: 'end' })");
  await app.screenshot(shotFile('ovrel-mining-asic.png'));

  log('stop both: the figures and the dashboard go back to off');
  await click('m-asic-stop');
  await toastIs('Stratum stopped.');
  assert.equal(await hidden('m-stratum-box'), true);
  await click('m-gpu-stop');
  await toastIs('Miner stopped.');
  await figureIs('0 H/s');
  assert.deepEqual(await dashCard(), { mining: 'Off', dot: 'dot r', detail: 'Solo or pool. ovHash.', sign: false });
  assert.ok(await eventually(async () => (await running(join(folders.resources, 'bin', 'ovrelminer'))).length === 0));

  log('pool: the user\'s engine starts with the built arguments');
  await click('mode-pool');
  assert.equal(await hidden('m-solo'), true);
  assert.equal(await hidden('p-browse'), false, 'the desktop offers its file chooser');
  await setValue('p-url', 'stratum+tcp://127.0.0.1:3333');
  await setValue('p-worker', 'rig7');
  await setValue('p-enginepath', engine);
  await click('p-start');
  await toastIs(`Engine started: ${engine}`);
  await app.waitFor("return document.getElementById('d-mine-detail').textContent === '95.5 MH/s'",
    { timeout: 20000 });
  const pool = starts().find((s) => s.program === 'other-miner');
  assert.deepEqual(pool.args, ['--algo', 'OVREL', '--pool', 'stratum+tcp://127.0.0.1:3333', '--user', `${addr}.rig7`,
    '--pass', 'x']);
  assert.equal(await text('m-hashrate'), '95.5 MH/s');
  assert.deepEqual(JSON.parse(await app.eval("return localStorage.getItem('ovrel_pool_cfg')")),
    { url: 'stratum+tcp://127.0.0.1:3333', wallet: addr, worker: 'rig7', pass: 'x' });
  await click('p-save');
  await toastIs('Settings ready.');
  await app.eval("document.getElementById('m-chart').scrollIntoView({ block: 'end' })");
  await app.screenshot(shotFile('ovrel-mining-pool.png'));

  log('everything at once, then the window closes');
  await click('mode-solo');
  await click('m-gpu-start');
  // The engine runs on the same GPU: the app asks first.
  await app.waitFor("return document.getElementById('ask-ok') !== null");
  await click('ask-ok');
  await toastIs('Solo mining started. It begins once the node is synced.');
  await click('m-asic-start');
  await toastIs('ASIC stratum running. Point your rigs at it once synced.');
  await figureIs('2.50 GH/s');
  for (const p of ['ovrelminer', 'ovrel-stratum']) {
    assert.equal((await running(join(folders.resources, 'bin', p))).length, 1, p);
  }
  assert.equal((await running(engine)).length, 1);
  const closing = app;
  app = null;
  await closing.close();
  assert.ok(await eventually(async () => (await pidsOf(folders.base)).length === 0), 'no mining child outlives the window');
});
