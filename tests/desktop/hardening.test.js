// The real app against what it must survive: hostile messages on its page channel, settings
// that are not text, and a storage folder (the encrypted keystore's home) that others must not
// read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync, chmodSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, useFolders, pidsOf, eventually, log, BINARY } from './harness.js';

const post = (app, message) =>
  app.run('return await window.webkit.messageHandlers.ovrel.postMessage(a[0]);', message);

test('hostile channel messages are refused and the app keeps answering', async (t) => {
  const folders = useFolders(t);
  folders.install('ovreld', readFileSync(new URL('../fixtures/fake-ovreld', import.meta.url)));
  const app = await launchApp({ folders });
  try {
    log('a node runs');
    assert.deepEqual(await app.invoke('start_node', { archival: false }), { value: 'started' });

    const hostile = [
      '{"token":1,"name":"stop_node"}',
      '{"token":null,"name":"stop_node"}',
      '{"name":"stop_node"}',
      '{"token":"guess","name":"stop_node"}',
      'not JSON',
      '[]',
      '"stop_node"',
      `{"token":"x","name":"stop_node","args":${'['.repeat(5000)}${']'.repeat(5000)}}`,
    ];
    for (const message of hostile) {
      log(`send ${message.slice(0, 40)}`);
      const answer = await post(app, message);
      assert.equal(JSON.parse(answer.rejected), 'refused', message.slice(0, 40));
      const status = await app.invoke('mining_status');
      assert.ok('value' in status || typeof status.rejected === 'string', JSON.stringify(status));
    }
    log('a message that is not text at all');
    assert.equal(JSON.parse((await post(app, { token: 1, name: 'stop_node' })).rejected), 'refused');

    log('a name with a NUL comes back whole in its error text');
    assert.deepEqual(await app.invoke('stop\u0000node'), { rejected: 'Command stop\u0000node not found', type: 'string' });

    log('the node it started is still supervised');
    const status = await app.invoke('node_status');
    assert.equal(status.value.running, true);
    assert.equal((await pidsOf(folders.resources)).length, 1);
  } finally {
    await app.close();
  }
  assert.ok(await eventually(async () => (await pidsOf(folders.resources)).length === 0), 'the daemon went with the window');
});

test('the page storage folder is for the user only', async (t) => {
  const folders = useFolders(t);
  const storage = join(folders.appData, 'webview', 'data');
  const mode = (p) => statSync(p).mode & 0o777;
  const files = (dir) => readdirSync(dir, { recursive: true }).filter((f) => statSync(join(dir, f)).isFile());
  log('first run: the folder is made private before the page writes to it');
  let app = await launchApp({ folders });
  try {
    await app.eval("localStorage.setItem('ovrel_keystore_v2', JSON.stringify({ v: 2, ct: 'sealed' }))");
    assert.equal(mode(storage), 0o700);
  } finally {
    await app.close();
  }
  assert.equal(mode(storage), 0o700);
  assert.ok(files(storage).length > 0, 'the stored keystore lives below it');

  log('an older, looser folder is tightened and keeps what it holds');
  chmodSync(storage, 0o755);
  app = await launchApp({ folders });
  try {
    assert.equal(mode(storage), 0o700);
    assert.equal(await app.eval("return JSON.parse(localStorage.getItem('ovrel_keystore_v2')).ct"), 'sealed');
  } finally {
    await app.close();
  }
});

test('a settings override that is not UTF-8 stops the start with its name', (t) => {
  const folders = useFolders(t);
  mkdirSync(folders.dataHome, { recursive: true });
  // Node's environment strings are always UTF-8; the shell hands over the raw byte.
  const run = spawnSync('sh', ['-c', 'OVREL_API="$(printf \'http://127.0.0.1:9/\\377\')" exec "$0"', BINARY], {
    env: { ...process.env, XDG_DATA_HOME: folders.dataHome, OVREL_RESOURCE_DIR: folders.resources },
    encoding: 'utf8',
    timeout: 60000,
  });
  assert.equal(run.status, 101, run.stderr);
  assert.equal(run.stderr, 'error while reading the settings: the environment variable OVREL_API is not valid UTF-8\n');
});
