// A wallet created in the real app survives a restart, locked, and unlocks
// again with Web Crypto on the app's own origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, useFolders, pidsOf, log, shotFile } from './harness.js';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';

const PW = 'Desk-top-wallet-7';
const folders = useFolders();
let ex;
before(async () => { ex = await startFakeExplorer(); });
after(async () => {
  await ex?.close();
});

test('a wallet created in the app is there, locked, after a restart', async () => {
  const env = { OVREL_API: ex.url, OVREL_EXPLORER: ex.url };
  let addr;
  log('launch and create');
  const app = await launchApp({ folders, env });
  try {
    await app.click('nav-wallet');
    await app.waitFor("return !document.getElementById('w-setup').hidden");
    await app.eval(`for (const id of ['w-newpass', 'w-newpass2']) document.getElementById(id).value = arguments[0];
      document.getElementById('w-create-btn').click();`, PW);
    await app.waitForText('toast', 'Wallet created. Write down your recovery phrase now.', { timeout: 90000 });
    assert.equal(await app.shown('w-view'), true);
    assert.equal((await app.text('w-reveal-key')).split(' ').length, 24);
    addr = await app.text('w-addr');
    assert.match(addr, /^ovrel:q[qpzr][a-z0-9]{59}$/);
    const rec = JSON.parse(await app.eval("return localStorage.getItem('ovrel_keystore_v2')"));
    assert.equal(rec.addr, addr);
    await app.screenshot(shotFile('ovrel-desktop-wallet-created.png'));
  } finally {
    await app.close();
  }

  log('relaunch: locked, showing which wallet waits');
  const again = await launchApp({ folders, env });
  try {
    assert.equal(await again.text('d-addr'), 'Locked');
    await again.click('nav-wallet');
    await again.waitFor("return !document.getElementById('w-unlock').hidden");
    assert.equal(await again.shown('w-setup'), false);
    assert.equal(await again.shown('w-view'), false);
    assert.equal(await again.text('w-unlock-addr'), `${addr.slice(0, 20)}…${addr.slice(-6)}`);
    assert.equal(await again.text('w-reveal-key'), '');

    log('unlock');
    await again.eval(`document.getElementById('w-pass').value = arguments[0];
      document.getElementById('w-unlock-btn').click();`, PW);
    await again.waitForText('toast', 'Unlocked.', { timeout: 90000 });
    assert.equal(await again.text('w-addr'), addr);
    assert.equal(await again.eval("return document.getElementById('w-pass').value"), '');
    await again.screenshot(shotFile('ovrel-desktop-wallet-unlocked.png'));
  } finally {
    await again.close();
  }
  assert.equal((await pidsOf(folders.base)).length, 0, 'nothing of the app is left running');
});
