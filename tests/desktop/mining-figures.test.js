// A miner's day against the local test network (build/ovrel-devnet) and its stand-in programs:
// the solo miner, the stratum bridge with two rigs on it, and a pool engine run at once; each
// shows its own rate in one style, the bridge lists both rigs, a rig that stops reads "offline
// since", and with the node stopped the solo miner waits for it instead of claiming to mine.
// Everything stays on 127.0.0.1.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, symlinkSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, useFolders, log, shotFile } from './harness.js';
import { STANDINS, startDevnet } from '../fixtures/devnet/start-devnet.js';

// A raw key imports without an account scan: the quickest open wallet.
const KEY = '0000000000000000000000000000000000000000000000000000000000000002';
const PW = 'Mining-figures-9';
// One rate in the page's style: three significant figures, a space, one unit.
const ONE_STYLE = /^\d(\.\d\d|\d\.\d|\d\d)? (H|kH|MH|GH|TH|PH)\/s$/;

const folders = useFolders();
const chainDir = mkdtempSync(join(tmpdir(), 'ovrel-mining-figures-'));
const rigs = new Map();
let devnet;
let app;

function startRig(addr, name, ghs) {
  const p = spawn(join(STANDINS, 'ovrel-rig'), ['--worker', `${addr}.${name}`, '--stratum', '127.0.0.1:5555', '--ghs', ghs],
    { stdio: 'ignore' });
  rigs.set(name, p);
}

before(async () => {
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    assert.ok(existsSync(join(STANDINS, name)), `${name} stand-in is built`);
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  devnet = await startDevnet({ dataDir: chainDir, blockMs: 250 });
});

after(async () => {
  for (const p of rigs.values()) p.kill('SIGKILL');
  await app?.close();
  await devnet?.stop();
  rmSync(chainDir, { recursive: true, force: true });
});

const cards = () => app.eval(`return [...document.querySelectorAll('#m-sources .m-source')].map((c) => ({
  key: c.dataset.source, rate: c.querySelector('.big').textContent, note: c.querySelector('.detail')?.textContent ?? '' }))`);
const rigRows = () => app.eval(`return [...document.querySelectorAll('#m-sources table.rigs tr[data-rig]')]
  .map((r) => [r.dataset.rig, r.className, r.children[1].textContent])`);
const toastIs = (t) => app.waitForText('toast', t, { timeout: 30000 });

test('solo miner, bridge with two rigs and an engine: every rate, every rig, the silent one, the node', async () => {
  app = await launchApp({
    folders,
    env: {
      OVREL_API: devnet.explorer,
      OVREL_EXPLORER: devnet.explorer,
      OVREL_COORD: devnet.coordinator,
      OVREL_PUBLIC_IP_URL: `${devnet.explorer}/devnet/ip`,
      OVREL_DEVNET_URL: devnet.explorer,
    },
  });

  log('import a key');
  await app.click('nav-wallet');
  await app.click('w-show-import');
  await app.eval(`document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY, PW);
  await toastIs('Wallet imported.');
  const addr = await app.text('w-addr');

  log('solo miner and bridge; two rigs join the bridge');
  await app.click('nav-mining');
  await app.click('m-gpu-start');
  await toastIs('Solo mining started. It begins once the node is synced.');
  await app.waitForText('m-sync', 'Synced', { timeout: 60000 });
  await app.click('m-asic-start');
  await toastIs('ASIC stratum running. Point your rigs at it once synced.');
  startRig(addr, 'rig-a', '1.2');
  startRig(addr, 'rig-b', '0.8');

  log('a pool engine as well: the app asks first, both use the GPU');
  await app.click('mode-pool');
  await app.eval(`document.getElementById('p-url').value = 'stratum+tcp://127.0.0.1:3333';
    document.getElementById('p-enginepath').value = arguments[0];
    document.getElementById('p-start').click();`, join(STANDINS, 'ovrel-pool-engine'));
  await app.waitFor("return document.getElementById('ask-ok') !== null");
  await app.click('ask-ok');
  await toastIs(`Engine started: ${join(STANDINS, 'ovrel-pool-engine')}`);

  log('three rates, one style; two rigs');
  await app.waitFor(`return document.querySelectorAll('#m-sources table.rigs tr[data-rig]').length === 2 &&
    [...document.querySelectorAll('#m-sources .m-source .big')].every((b) => b.textContent !== '0 H/s')`, { timeout: 60000 });
  const shown = await cards();
  assert.deepEqual(shown.map((c) => c.key), ['miner', 'stratum', 'pool']);
  assert.match(shown[0].rate, ONE_STYLE);
  assert.match(shown[1].rate, ONE_STYLE);
  // The engine prints its speed with a unit ("3.98 Mh/s"): the rate keeps that scale.
  assert.match(shown[2].rate, ONE_STYLE);
  assert.equal(shown[2].note, '');
  const listed = await rigRows();
  assert.deepEqual(listed.map(([name]) => name.slice(name.lastIndexOf('.'))).sort(), ['.rig-a', '.rig-b']);
  for (const [, , rate] of listed) assert.match(rate, ONE_STYLE);
  await app.click('mode-solo');
  await app.eval("document.getElementById('m-sources').scrollIntoView({ block: 'start' })");
  await app.screenshot(shotFile('ovrel-mining-figures-all.png'));

  log('a rig stops: "offline since"');
  rigs.get('rig-b').kill('SIGKILL');
  await app.waitFor(`return [...document.querySelectorAll('#m-sources table.rigs tr.offline')]
    .some((r) => /^offline since \\d\\d:\\d\\d$/.test(r.children[1].textContent))`, { timeout: 60000 });
  await app.eval("document.getElementById('m-sources').scrollIntoView({ block: 'start' })");
  await app.screenshot(shotFile('ovrel-mining-figures-offline.png'));

  log('engine off, node stopped: the solo miner and the bridge wait for the node');
  await app.click('mode-pool');
  await app.click('p-stop');
  await toastIs('Engine stopped.');
  assert.equal((await app.invoke('stop_node')).rejected, undefined);
  await app.waitForText('m-state', 'Waiting for node', { timeout: 30000 });
  assert.equal(await app.text('d-mining'), 'Waiting for node');
  assert.equal(await app.eval("return document.getElementById('d-mine-dot').className"), 'dot a');
  await app.click('nav-dash');
  await app.screenshot(shotFile('ovrel-mining-figures-waiting.png'));
});
