// The wallet on a full disk, in the real app: the data folder is a tiny tmpfs, mounted in a mount
// namespace of this test's own (nothing outside sees it). With the disk full, create and import
// say that the wallet could not be saved, never "created" or "imported", and a new phrase stays
// in view with the advice to write it down; with room, the wallet is there after a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync, execFileSync } from 'node:child_process';
import { closeSync, openSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchApp, useFolders, log, shotFile } from './harness.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';

const PW = 'Desk-top-wallet-7';
const KEY_HEX = '0f'.repeat(32);
const NOT_SAVED = 'The wallet could not be saved on this device (the disk may be full). Nothing was stored.';
const OWN_MOUNTS = 'OVREL_TEST_OWN_MOUNTS';
const isRoot = process.getuid?.() === 0;

if (process.env[OWN_MOUNTS] !== '1') {
  // This file runs once more inside a private mount namespace; what it mounts there is gone with it.
  test('a full disk in a mount namespace of the test\'s own', { skip: !isRoot && 'mounting a tmpfs needs root' }, () => {
    const file = fileURLToPath(import.meta.url);
    // A file run on its own, not as a child of this runner: it reports and fails by itself.
    const env = { ...process.env, [OWN_MOUNTS]: '1' };
    delete env.NODE_TEST_CONTEXT;
    const run = spawnSync('unshare', ['-m', '--propagation', 'private', process.execPath, file], {
      env, stdio: 'inherit', timeout: 280000,
    });
    assert.equal(run.status, 0, 'the tests inside the namespace passed');
  });
} else {
  // Removed when this run ends, after the hook below has unmounted the tmpfs.
  const folders = useFolders();
  // 64 MB: above the floor below which the app warns before storing a wallet, small enough to fill.
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64m,mode=0700', 'tmpfs', folders.dataHome]);
  const filler = join(folders.dataHome, 'filler');
  let ex;
  after(async () => {
    await ex?.close();
    spawnSync('umount', [folders.dataHome]);
  });

  // Writes until the disk refuses another byte.
  function fillDisk() {
    const fd = openSync(filler, 'a');
    const block = Buffer.alloc(64 * 1024);
    try {
      for (;;) writeSync(fd, block);
    } catch (e) {
      if (e.code !== 'ENOSPC') throw e;
    } finally {
      closeSync(fd);
    }
    // The last few bytes too.
    const fd2 = openSync(filler, 'a');
    try {
      for (;;) writeSync(fd2, Buffer.alloc(512));
    } catch (e) {
      if (e.code !== 'ENOSPC') throw e;
    } finally {
      closeSync(fd2);
    }
  }

  const toastNow = (app) => app.text('toast');

  test('on a full disk nothing is called created or imported; with room the wallet survives a restart', async () => {
    ex = await startFakeExplorer();
    const env = { OVREL_API: ex.url, OVREL_EXPLORER: ex.url };
    let app = await launchApp({ folders, env });
    try {
      await app.click('nav-wallet');
      await app.waitFor("return !document.getElementById('w-setup').hidden");
      log('the disk fills up');
      fillDisk();

      log('create: told of the full disk first, then that the wallet could not be saved');
      await app.eval(`for (const id of ['w-newpass', 'w-newpass2']) document.getElementById(id).value = arguments[0];
        document.getElementById('w-create-btn').click();`, PW);
      await app.waitFor("return document.getElementById('ask-ok') !== null");
      assert.match(await app.eval("return document.querySelector('dialog[open]').textContent"), /The disk is nearly full/);
      await app.click('ask-ok');
      await app.waitForText('toast', `${NOT_SAVED} Write down the recovery phrase shown.`, { timeout: 90000 });
      assert.equal(await app.shown('w-reveal'), true, 'the phrase stays in view');
      assert.equal(await app.shown('w-reveal-unsaved'), true, 'with the advice to write it down');
      assert.equal((await app.text('w-reveal-key')).trim().split(/\s+/).length, 24);
      assert.equal(await app.shown('w-view'), false, 'no wallet opened');
      assert.equal(await app.eval("return localStorage.getItem('ovrel_keystore_v2')"), null);
      await app.screenshot(process.env.OVREL_SHOTS
        ? join(process.env.OVREL_SHOTS, 'full-disk-create.png') : shotFile('full-disk-create.png'));

      log('import: the same');
      await app.click('w-show-import');
      await app.eval(`document.getElementById('w-impkey').value = arguments[0];
        document.getElementById('w-imppass').value = arguments[1];
        document.getElementById('w-import-btn').click();`, KEY_HEX, PW);
      await app.waitFor("return document.getElementById('ask-ok') !== null");
      await app.click('ask-ok');
      await app.waitForText('toast', NOT_SAVED, { timeout: 90000 });
      assert.doesNotMatch(await toastNow(app), /imported|created/i);
      assert.equal(await app.shown('w-view'), false);
      assert.equal(await app.eval("return document.getElementById('w-impkey').value"), KEY_HEX, 'what was typed stays');
    } finally {
      await app.close();
    }

    log('with room again: import, restart, the wallet is there');
    rmSync(filler);
    app = await launchApp({ folders, env });
    let addr;
    try {
      await app.click('nav-wallet');
      await app.waitFor("return !document.getElementById('w-setup').hidden");
      await app.click('w-show-import');
      await app.eval(`document.getElementById('w-impkey').value = arguments[0];
        document.getElementById('w-imppass').value = arguments[1];
        document.getElementById('w-import-btn').click();`, KEY_HEX, PW);
      await app.waitForText('toast', 'Wallet imported.', { timeout: 90000 });
      addr = await app.text('w-addr');
    } finally {
      await app.close();
    }
    app = await launchApp({ folders, env });
    try {
      await app.click('nav-wallet');
      await app.waitFor("return !document.getElementById('w-unlock').hidden");
      assert.equal(await app.text('w-unlock-addr'), `${addr.slice(0, 20)}…${addr.slice(-6)}`);
    } finally {
      await app.close();
    }
  });
}
