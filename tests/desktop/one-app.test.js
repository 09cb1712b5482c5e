// One app per data folder, and nothing started twice: a second launch on a folder in use leaves
// it to the running app (raising its window where a session bus can carry the request), and a
// start after the app was killed outright takes back the node it left running.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, useFolders, pidsOf, eventually, log, BINARY, dataFolderFree } from './harness.js';
import { appPid, dropDriver, installFakes } from './app-process.js';

const cleanups = [];
after(async () => {
  for (const c of cleanups.reverse()) {
    log(`clean-up: ${c.what || 'folders'}`);
    await c();
  }
});

async function launch(folders, env = {}) {
  const app = await launchApp({ folders, env });
  const close = () => app.close();
  close.what = `app on ${folders.dataHome}`;
  cleanups.push(close);
  return app;
}


// Runs the binary as a user would, with the data folder of `folders`, and gives its exit status
// and what it wrote on stderr.
function secondLaunch(folders, env) {
  return new Promise((resolve, reject) => {
    const child = spawn(BINARY, [], {
      env: { ...process.env, XDG_DATA_HOME: folders.dataHome, OVREL_RESOURCE_DIR: folders.resources, ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`the second launch did not end: ${stderr}`)); }, 15000);
    child.on('exit', (status) => { clearTimeout(timer); resolve({ status, stderr }); });
  });
}

const NO_BUS = { DBUS_SESSION_BUS_ADDRESS: undefined, XDG_RUNTIME_DIR: undefined };

// A session bus of the test's own, gone when the test ends.
async function sessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  cleanups.push(async () => { daemon.kill('SIGTERM'); });
  const address = await new Promise((resolve, reject) => {
    let out = '';
    daemon.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    daemon.on('exit', () => reject(new Error('dbus-daemon ended')));
  });
  // The accessibility bus would be started on it and outlive the test.
  return { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: undefined, NO_AT_BRIDGE: '1' };
}

const hasDbus = (() => {
  try { execFileSync('dbus-daemon', ['--version'], { stdio: 'ignore' }); return true; } catch { return false; }
})();

test('without a session bus, a second launch on the same folder says so and leaves the first running', async () => {
  const folders = useFolders();
  const first = await launch(folders, NO_BUS);
  log('launch again on the same data folder');
  const second = await secondLaunch(folders, NO_BUS);
  assert.notEqual(second.status, 0);
  assert.match(second.stderr, /OVREL Desktop is already running for this data folder/);
  log('the first app still answers');
  assert.deepEqual(await first.invoke('stop_miner'), { value: 'stopped' });
  assert.ok(await appPid(folders));
});

test('with a session bus, a second launch hands over to the first and exits 0', { skip: !hasDbus && 'no dbus-daemon' }, async () => {
  const bus = await sessionBus();
  const folders = useFolders();
  const first = await launch(folders, bus);
  log('launch again on the same data folder, same session');
  const second = await secondLaunch(folders, bus);
  assert.equal(second.status, 0, second.stderr);
  assert.doesNotMatch(second.stderr, /already running/);
  assert.deepEqual(await first.invoke('stop_miner'), { value: 'stopped' });

  log('an app on another data folder in the same session runs beside it');
  const otherFolders = useFolders();
  const other = await launch(otherFolders, bus);
  assert.deepEqual(await other.invoke('stop_miner'), { value: 'stopped' });
  log('and a second launch on that folder is not handed to the first app');
  const third = await secondLaunch(otherFolders, bus);
  assert.notEqual(third.status, 0);
  assert.match(third.stderr, /already running for this data folder/);
  assert.deepEqual(await other.invoke('stop_miner'), { value: 'stopped' });
  assert.deepEqual(await first.invoke('stop_miner'), { value: 'stopped' });
});

test('after the app is killed outright, the next start takes back the running node', async () => {
  const folders = useFolders();
  installFakes(folders);
  const argsFile = join(folders.base, 'node-starts.txt');
  const env = { FAKE_OVRELD_INTERVAL_MS: '200', FAKE_OVRELD_ARGS_FILE: argsFile };
  const node = join(folders.resources, 'bin', 'ovreld');
  const first = await launch(folders, env);
  log('start the node, then kill the app with SIGKILL');
  assert.deepEqual(await first.invoke('start_node', { archival: false }), { value: 'started' });
  assert.ok(await eventually(async () => (await pidsOf(node)).length === 1));
  const [daemon] = await pidsOf(node);
  process.kill(await appPid(folders), 'SIGKILL');
  assert.ok(await eventually(async () => (await appPid(folders)) === null && dataFolderFree(folders)));
  await dropDriver(first);
  assert.deepEqual(await pidsOf(node), [daemon], 'the node outlived the app, as nothing could stop it');

  log('start the app again');
  const second = await launch(folders, env);
  assert.deepEqual(await second.invoke('start_node', { archival: false }), { value: 'running' });
  const status = await second.invoke('node_status');
  assert.equal(status.value.running, true);
  assert.equal(status.value.mode, 'local');
  assert.deepEqual(await pidsOf(node), [daemon], 'no second daemon');
  assert.equal(readFileSync(argsFile, 'utf8').trim().split('\n').length, 1);

  log('stop it');
  assert.deepEqual(await second.invoke('stop_node'), { value: 'stopped' });
  assert.ok(await eventually(async () => (await pidsOf(node)).length === 0), 'the leftover node still runs');
  assert.equal(existsSync(join(folders.appData, 'children', 'node.json')), false);
});
