// The node cards and the Network screen in a real browser: light mode without
// the desktop shell, and the screen's flows against a fake bridge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot } from './harness.js';
import { textIs, textIsNot, toastShown, toastStarts } from './steps.js';

const ctx = useHarness();

const dot = (p, id) => p.page.evaluate((i) => document.getElementById(i).className, id);

test('browser mode: light mode on the dashboard; a node needs the desktop app', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  assert.equal(await p.text('d-sync'), 'Light mode');
  assert.equal(await p.text('d-sync-detail'), 'Wallet runs on the public network. Start mining to run a full Ovrel node.');
  assert.equal(await dot(p, 'd-sync-dot'), 'dot g');
  const reads = await p.bridgeReads();

  await p.page.click('#nav-network');
  await p.page.click('#nn-seg-archival');
  assert.equal(await p.page.isVisible('#nn-desc-archival'), true);
  assert.equal(await p.page.isVisible('#nn-desc-pruned'), false);
  assert.equal(await p.text('nn-disk'), 'checking…', 'no disk check without the desktop app');
  assert.equal(await p.page.getAttribute('#nn-seg-archival', 'class'), 'on');

  await p.page.click('#nn-start');
  assert.equal(await p.text('toast'), 'Running a node needs the desktop app.');
  assert.match(await dot(p, 'toast'), /\berr\b/);
  await p.page.click('#nn-stop');
  assert.deepEqual([await p.text('nn-state'), await p.text('nn-mode'), await p.text('nn-reach')], ['Not running', '-', '-']);
  assert.equal(await p.bridgeReads(), reads, 'nothing reached for the native bridge');
  await screenshot(p.page, 'node-browser');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

const LOCAL = { detail: '37% headers', mode: 'local', running: true, synced: false, uptimeSecs: 3725 };

test('desktop: the Network screen follows the node, and archival with little space asks first', async () => {
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'network',
    bridge: {
      answers: {
        node_status: LOCAL, node_peers: 8, lan_ip: '192.168.1.5', public_ip: '203.0.113.7',
        disk_free_gb: 450.25, stop_node: 'stopped', start_network_node: 'started',
      },
    },
  });
  await textIsNot(p.page, 'nn-reach', '-');
  assert.deepEqual(await p.page.evaluate(() => Object.fromEntries(
    ['nn-state', 'nn-mode', 'nn-peers', 'nn-uptime', 'nn-reach', 'nn-detail', 'd-nn']
      .map((i) => [i, document.getElementById(i).textContent]))), {
    'nn-state': 'Running (local, for mining)',
    'nn-mode': 'Local (mining)',
    'nn-peers': '8',
    'nn-uptime': '1h 2m',
    'nn-reach': 'Behind NAT · forward 22111',
    'nn-detail': 'Node is running locally for mining. Start a public node here to also help decentralize.',
    'd-nn': 'Local',
  });
  assert.equal(await dot(p, 'nn-dot'), 'dot a');
  assert.equal(await dot(p, 'd-nn-dot'), 'dot a');

  await p.page.click('#nn-seg-archival');
  await textIsNot(p.page, 'nn-disk', 'checking…');
  assert.equal(await p.text('nn-disk'), '450 GB');
  await screenshot(p.page, 'node-network-archival');

  // The question comes in the page's own dialog: read it, decline the first time, accept the second.
  const dialogs = [];
  const answer = async (accept) => {
    await p.page.waitForSelector('dialog.dlg[open]');
    dialogs.push(['confirm', await p.page.textContent('dialog.dlg[open] p')]);
    await p.page.click(accept ? 'dialog.dlg[open] .btn:not(.ghost)' : 'dialog.dlg[open] .btn.ghost');
  };
  const before = (await p.nativeCalls()).length;
  await p.page.click('#nn-start');
  await answer(false);
  assert.deepEqual(dialogs, [['confirm', 'Archival needs about 600 GB free and this drive has about 450 GB. Start anyway?']]);
  // The screen's 4-second status poll may land anywhere in here; what the flow itself sends is
  // everything else.
  const actions = (calls) => calls.map((c) => [c.name, c.args]).filter(([name]) => name !== 'node_status');
  await p.page.waitForTimeout(200);
  assert.deepEqual(actions((await p.nativeCalls()).slice(before)), [], 'declined: nothing sent');

  await p.page.click('#nn-start');
  await answer(true);
  await toastStarts(p, 'Archival');
  const calls = (await p.nativeCalls()).slice(before);
  const sent = calls.map((c) => [c.name, c.args]);
  assert.deepEqual(sent[0], ['node_status', {}], 'the flow looks at the node first');
  assert.deepEqual(actions(calls).slice(0, 2), [['stop_node', {}], ['start_network_node', { archival: true }]]);
  assert.equal(await p.text('toast'), 'Archival node starting. The full sync will take a while.');
  // The dashboard's sync card and the mining screen's node card follow the same status.
  await p.page.click('#nav-dash');
  await textIsNot(p.page, 'd-sync', 'Light mode');
  assert.equal(await p.text('d-sync'), 'Syncing · 37% headers');
  assert.equal(await p.text('m-sync'), 'Syncing · 37% headers');
  assert.equal(await dot(p, 'd-sync-dot'), 'dot a');
  await screenshot(p.page, 'node-dashboard');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop: a start that fails shows "Node error:"; a stop shows "Node stopped."', async () => {
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'network',
    bridge: {
      answers: {
        node_status: { detail: '', mode: '', running: false, synced: false, uptimeSecs: 0 },
        node_peers: { error: 'no tool' }, lan_ip: '127.0.0.1', public_ip: '',
        start_network_node: { error: 'No such file or directory (os error 2)' }, stop_node: 'stopped',
      },
    },
  });
  await textIs(p.page, 'nn-reach', 'unknown');
  assert.equal(await p.text('nn-peers'), '-');
  await p.page.click('#nn-start');
  await toastShown(p);
  assert.equal(await p.text('toast'), 'Node error: No such file or directory (os error 2)');
  assert.equal(await p.page.isEnabled('#nn-start'), true);
  await p.page.click('#nn-stop');
  await textIs(p.page, 'toast', 'Node stopped.');
  assert.equal(await p.text('nn-state'), 'Not running');
  assert.equal(await dot(p, 'nn-dot'), 'dot r');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop: opening the page on #mining starts the node-sync poll and starts no node', async () => {
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'mining',
    bridge: { answers: { node_status: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 9 } } },
  });
  await textIs(p.page, 'm-sync', 'Synced');
  assert.equal(await dot(p, 'm-sync-dot'), 'dot g');
  assert.equal(await p.page.isVisible('#tab-mining'), true);
  const names = (await p.nativeCalls()).map((c) => c.name);
  assert.ok(names.includes('node_status'));
  assert.deepEqual(names.filter((n) => n.startsWith('start') || n.startsWith('stop')), [], 'looking is not starting');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
