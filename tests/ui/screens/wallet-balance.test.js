// The balance card of a raw-key wallet when the explorer goes away and comes back: whichever
// screen asked for the refresh, the card says "offline" and why, instead of showing the last
// figure as if it were current.
import '../helpers/local-settings.js';
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { closeAccount, refreshAccount, setSingleKey } from '../../../ui/services/account.js';
import { io as explorerIo } from '../../../ui/services/explorer.js';
import { addrFromPriv } from '../../../ui/core/wallet.js';
import { wireWallet } from '../../../ui/screens/wallet/screen.js';

const realExplorerIo = { ...explorerIo };
afterEach(() => {
  Object.assign(explorerIo, realExplorerIo);
  closeAccount();
  delete globalThis.document;
});

wireWallet();

test('a raw-key refresh that fails shows "offline" and the incomplete-balance warning', async () => {
  const priv = new Uint8Array(32).fill(3);
  const addr = addrFromPriv(priv);
  const net = { down: false };
  explorerIo.base = 'http://127.0.0.1:9';
  explorerIo.sleep = async () => {};
  explorerIo.setTimeout = () => 0;
  explorerIo.clearTimeout = () => {};
  explorerIo.fetch = async (url) => {
    if (net.down) throw new TypeError('Failed to fetch');
    assert.equal(decodeURIComponent(url.split('/')[4]), addr);
    return { status: 200, text: async () => '{"balance":5000}' };
  };
  const doc = fakeDocument(['w-bal', 'w-scanwarn', 'w-addrcount', 'w-avail']);
  globalThis.document = doc;
  const text = (id) => doc.els.get(id).textContent;

  setSingleKey(priv);
  assert.equal(await refreshAccount(), true);
  assert.equal(text('w-bal'), '0.00005');
  assert.equal(doc.els.get('w-scanwarn').hidden, true);

  // The dashboard's refresh, which swallows the failure, is enough to mark the wallet's card.
  net.down = true;
  await assert.rejects(refreshAccount());
  assert.equal(text('w-bal'), 'offline');
  assert.equal(text('w-scanwarn'), 'Balance may be incomplete: the explorer could not be reached for 1 address.');
  assert.equal(doc.els.get('w-scanwarn').hidden, false);

  net.down = false;
  assert.equal(await refreshAccount(), true);
  assert.equal(text('w-bal'), '0.00005');
  assert.equal(text('w-scanwarn'), '');
  assert.equal(doc.els.get('w-scanwarn').hidden, true);
});
