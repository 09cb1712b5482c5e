// Draws that need a viewer: held while the page is hidden, the latest drawn the moment it shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { drawWhenShown, onPageShown, pageShown, setPageShown } from '../../../ui/services/page-shown.js';

test('a hidden page holds only the latest draw and draws it once when it shows', () => {
  const drawn = [];
  const told = [];
  onPageShown((on) => told.push(on));
  const draw = drawWhenShown((a, b) => drawn.push(`${a}${b}`));
  draw('a', 1);
  assert.deepEqual(drawn, ['a1']);
  setPageShown(false);
  assert.equal(pageShown(), false);
  draw('b', 2);
  draw('c', 3);
  assert.deepEqual(drawn, ['a1'], 'nothing drawn for nobody');
  setPageShown(false);
  setPageShown(true);
  assert.deepEqual(drawn, ['a1', 'c3'], 'caught up at once, with the latest');
  setPageShown(true);
  setPageShown(false);
  setPageShown(true);
  assert.deepEqual(drawn, ['a1', 'c3'], 'nothing held, nothing drawn again');
  draw('d', 4);
  assert.deepEqual(drawn, ['a1', 'c3', 'd4']);
  assert.deepEqual(told, [false, true, false, true], 'only changes are told');
});

test('the network figures are not fetched for a hidden window, and are fetched at once when it shows', async () => {
  const { io: explorerIo } = await import('../../../ui/services/explorer.js');
  const { onNetwork, startNetworkPoll, NET_REFRESH_MS } = await import('../../../ui/services/network.js');
  const requests = [];
  explorerIo.base = 'http://127.0.0.1:9';
  explorerIo.fetch = async (url) => {
    requests.push(new URL(url).pathname);
    const body = url.includes('blue') ? '{"blueScore":"5"}' : '{"difficulty":10,"virtualDaaScore":"7","networkName":"n"}';
    return { status: 200, text: async () => body };
  };
  const announced = [];
  onNetwork((f) => announced.push(f));
  let tick = null;
  const realSetInterval = globalThis.setInterval;
  globalThis.setInterval = (fn, ms) => {
    assert.equal(ms, NET_REFRESH_MS);
    tick = fn;
    return 0;
  };
  try {
    startNetworkPoll();
  } finally {
    globalThis.setInterval = realSetInterval;
  }
  const settle = async () => {
    for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
  };
  setPageShown(true);
  tick();
  await settle();
  assert.equal(requests.length, 2, 'shown: the two figures');
  assert.equal(announced.length, 1);

  setPageShown(false);
  for (let i = 0; i < 8; i++) tick();
  await settle();
  assert.equal(requests.length, 2, 'two minutes hidden, nothing asked');
  setPageShown(true);
  await settle();
  assert.equal(requests.length, 4, 'one refresh the moment it shows');
  assert.equal(announced.length, 2);
  setPageShown(false);
  setPageShown(true);
  await settle();
  assert.equal(requests.length, 4, 'no tick passed over, nothing to catch up');
});
