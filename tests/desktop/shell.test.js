import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, useFolders, pidsOf, pidsOfLaunch, eventually, log } from './harness.js';

const folders = useFolders();

test('the window, the page and the bridge', async () => {
  log('launch');
  const app = await launchApp({ folders });
  try {
    log('title, size, page');
    assert.equal(await app.eval('return document.title'), 'OVREL');
    const rect = await app.rect();
    assert.equal(rect.width, 1000);
    assert.equal(rect.height, 780);
    assert.equal(await app.eval('return location.href'), 'ovrel://app/index.html');

    log('window cannot shrink below its minimum');
    const small = await app.setRect({ width: 400, height: 300 });
    assert.ok(small.width >= 720 && small.height >= 560, JSON.stringify(small));

    log('the stylesheet applies: it is served with its type and the page policy');
    assert.equal(await app.eval("return getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()"), '#070b11');
    const served = await app.run(`const r = await fetch('style.css');
      return [r.headers.get('content-type'), r.headers.get('content-security-policy')];`);
    assert.equal(served.value[0], 'text/css; charset=utf-8');
    assert.match(served.value[1], /script-src 'self'/);

    log('secure context with Web Crypto');
    assert.equal(await app.eval('return window.isSecureContext && typeof crypto.subtle.importKey'), 'function');

    log('bridge answers and rejects with plain texts');
    assert.deepEqual(await app.invoke('stop_miner'), { value: 'stopped' });
    assert.deepEqual(await app.invoke('stop_stratum', {}), { value: 'stopped' });
    assert.deepEqual(await app.invoke('start_nodes'), { rejected: 'Command start_nodes not found', type: 'string' });
    assert.deepEqual(await app.invoke('start_node', { archival: 'false' }), {
      rejected: 'invalid args `archival` for command `start_node`: invalid type: string "false", expected a boolean',
      type: 'string',
    });

    log('the environment\'s addresses reach the page');
    assert.deepEqual(await app.eval('return window.ovrel.settings'), {
      API: 'http://127.0.0.1:9/', EXPLORER: 'http://127.0.0.1:9/', COORD: 'http://127.0.0.1:9/',
    });

    log('the bridge cannot be replaced by the page');
    assert.equal(await app.eval('try { window.ovrel = null } catch (e) {} return typeof window.ovrel.invoke'), 'function');

    log('localStorage is written');
    await app.eval("localStorage.setItem('ovrel_probe', 'kept')");
  } finally {
    await app.close();
  }

  log('relaunch: localStorage survived');
  const again = await launchApp({ folders });
  try {
    assert.equal(await again.eval("return localStorage.getItem('ovrel_probe')"), 'kept');
  } finally {
    await again.close();
  }
  assert.ok(await eventually(async () => (await pidsOfLaunch(folders)).length === 0),
    `still running after the window closed: ${await pidsOfLaunch(folders)}`);
});

test('navigation away from the page is refused', async () => {
  const app = await launchApp();
  try {
    await app.eval("location.href = 'http://127.0.0.1:9/elsewhere'");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.eval('return location.href'), 'ovrel://app/index.html');
    assert.equal(await app.eval('return typeof window.ovrel.invoke'), 'function');
  } finally {
    await app.close();
  }
});

test('closing the window kills the children and the program ends', async (t) => {
  const { readFileSync } = await import('node:fs');
  const folders = useFolders(t);
  folders.install('ovreld', readFileSync(new URL('../fixtures/fake-ovreld', import.meta.url)));
  const app = await launchApp({ folders });
  try {
    log('a node runs');
    assert.deepEqual(await app.invoke('start_node', { archival: false }), { value: 'started' });
    assert.ok(await eventually(async () => (await pidsOf(folders.resources)).length === 1), 'the daemon runs');
  } finally {
    log('close the window');
    await app.close();
  }
  assert.ok(await eventually(async () => (await pidsOfLaunch(folders)).length === 0),
    `still running after the window closed: ${await pidsOfLaunch(folders)}`);
});
