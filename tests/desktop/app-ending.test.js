// Nothing runs unseen: however the app ends (its window closed, SIGTERM or SIGHUP from a logout
// or a service manager), the programs it started end with it, including the engine a start
// script launched in turn.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, useFolders, pidsOf, eventually, log, BINARY } from './harness.js';
import { appPid, dropDriver, installFakes } from './app-process.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
const ENGINE = join(FIXTURES, 'fake-pool-engine');
const launched = [];

after(async () => {
  for (const { app, ended } of launched) {
    await (ended ? dropDriver(app) : app.close());
  }
});

// A launch whose exit status is kept: a small wrapper runs the real binary and writes it down.
async function launchRecorded() {
  const folders = useFolders();
  const { startScript } = installFakes(folders);
  const exitFile = join(folders.base, 'exit-status');
  const wrapper = join(folders.base, 'ovrel-desktop-recorded');
  writeFileSync(wrapper, `#!/bin/sh\n"${BINARY}" "$@"\necho $? > "${exitFile}"\n`);
  chmodSync(wrapper, 0o755);
  const app = await launchApp({ folders, binary: wrapper, env: { FAKE_OVRELD_INTERVAL_MS: '200' } });
  const entry = { app, folders, ended: false };
  launched.push(entry);
  return { app, folders, startScript, ended: () => { entry.ended = true; }, exitStatus: () => (existsSync(exitFile) ? readFileSync(exitFile, 'utf8').trim() : null) };
}

async function startEngine(app, startScript) {
  assert.deepEqual(await app.invoke('start_pool_miner', { engine: startScript, args: ['--pool', '127.0.0.1:1'] }),
    { value: 'started' });
  assert.ok(await eventually(async () => (await pidsOf(ENGINE)).length === 1 && (await pidsOf(startScript)).length === 1),
    'the start script and its engine run');
}

test('an engine behind a start script: stop ends both, and so does closing the window', async () => {
  const { app, startScript, exitStatus } = await launchRecorded();
  log('start the engine through its start script');
  await startEngine(app, startScript);
  log('stop it: the script and the engine it started are both gone');
  assert.deepEqual(await app.invoke('stop_pool_miner'), { value: 'stopped' });
  assert.ok(await eventually(async () => (await pidsOf(ENGINE)).length === 0 && (await pidsOf(startScript)).length === 0),
    'the engine outlived its stop');
  assert.deepEqual(await app.invoke('mining_status').then((r) => r.value.miner), false);

  log('start it again and close the window');
  await startEngine(app, startScript);
  await app.close();
  assert.ok(await eventually(async () => (await pidsOf(ENGINE)).length === 0 && (await pidsOf(startScript)).length === 0),
    'the engine outlived the window');
  assert.ok(await eventually(() => exitStatus() !== null), 'the app did not end');
  assert.equal(exitStatus(), '0');
});

for (const signal of ['SIGTERM', 'SIGHUP']) {
  test(`${signal} with node, solo miner and engine running ends the app and all of them, status 0`, async () => {
    const { app, folders, startScript, exitStatus, ended } = await launchRecorded();
    log('start the node, the solo miner and an engine');
    assert.deepEqual(await app.invoke('start_node', { archival: false }), { value: 'started' });
    assert.deepEqual(await app.invoke('start_solo_miner', { address: 'ovrel:qsignaltest' }), { value: 'started' });
    await startEngine(app, startScript);
    const node = join(folders.resources, 'bin', 'ovreld');
    const miner = join(folders.resources, 'bin', 'ovrelminer');
    assert.ok(await eventually(async () => (await pidsOf(node)).length === 1 && (await pidsOf(miner)).length === 1));

    const pid = await appPid(folders);
    assert.ok(pid, 'the app process is found');
    log(`send ${signal}`);
    const sent = Date.now();
    process.kill(pid, signal);
    ended();
    const everythingGone = async () => {
      for (const needle of [BINARY, node, miner, startScript, ENGINE]) {
        const left = (await pidsOf(needle)).filter((p) => needle !== BINARY || p === pid);
        if (left.length) return false;
      }
      return exitStatus() !== null;
    };
    assert.ok(await eventually(everythingGone, { timeout: 5000, interval: 50 }), `something still ran ${Date.now() - sent} ms after ${signal}`);
    assert.equal(exitStatus(), '0');
  });
}
