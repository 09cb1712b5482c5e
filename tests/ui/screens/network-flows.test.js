// The node controller inside the desktop application: a fake bridge answers
// the native commands, virtual timers stand in for the 900 ms pause and the
// polls, and a small fake document takes what the controller writes.
import '../helpers/local-settings.js';
import { test, describe, before, after, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { fakeBridge } from '../helpers/fake-bridge.js';

// The bridge must exist before the page's modules load, as in the app.
const bridge = fakeBridge({ timed: true });
const { calls } = bridge;
// Each test here starts from what the last one left running, so a node seen running and then
// not would read as one that ended by itself; that notification has its own tests
// (notifications.test.js) and is switched off here.
const stored = new Map([['ovrel_notify', JSON.stringify({ ended: false })]]);
globalThis.localStorage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, String(v)) };
// The node service's sync poll is drawn by the dashboard (its sync and network-node cards) and
// the Mining screen (its sync card); the Network screen draws its own card.
const node = {
  ...await import('../../../ui/screens/network/screen.js'),
  ...await import('../../../ui/services/node.js'),
};
(await import('../../../ui/screens/dashboard/screen.js')).wireDashboard();
(await import('../../../ui/screens/mining/screen.js')).wireMining();
const { isDesktop } = await import('../../../ui/services/bridge.js');

const IDS = ['d-sync', 'd-sync-dot', 'd-sync-detail', 'm-sync', 'm-sync-dot', 'd-nn', 'd-nn-dot', 'toast',
  'nn-state', 'nn-dot', 'nn-detail', 'nn-mode', 'nn-peers', 'nn-uptime', 'nn-reach', 'nn-disk',
  'nn-seg-pruned', 'nn-seg-archival', 'nn-desc-pruned', 'nn-desc-archival', 'nn-start'];
let doc;
const el = (id) => doc.els.get(id);
const t = (id) => el(id).textContent;
const names = () => calls.map((c) => c.name);
const asked = [];
let confirmAnswer = true;

// Lets every pending answer and its follow-ups run; real immediates are not mocked.
async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setImmediate(r));
}

const REC = {
  off: { detail: '', mode: '', running: false, synced: false, uptimeSecs: 0 },
  local: { detail: 'validating proof', mode: 'local', running: true, synced: false, uptimeSecs: 30 },
  localSynced: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 30 },
  pruned: { detail: '37% headers', mode: 'public-pruned', running: true, synced: false, uptimeSecs: 3725 },
  archival: { detail: '', mode: 'public-archival', running: true, synced: true, uptimeSecs: 90 },
};

// Nothing in the page ever stops its polls; each test starts without the
// ones an earlier test left behind.
const polls = new Set();
before(() => {
  mock.timers.enable({ apis: ['setTimeout', 'setInterval', 'Date'], now: 1_000_000 });
  const mocked = globalThis.setInterval;
  globalThis.setInterval = (...a) => {
    const id = mocked(...a);
    polls.add(id);
    return id;
  };
  globalThis.confirm = (q) => {
    asked.push(q);
    return confirmAnswer;
  };
});

// The page asks in its own dialogs: this small stand-in notes each question
// (the dialog's text lines) and answers it with `confirmAnswer` as it opens.
function fakeNode(tag) {
  const on = {};
  const node = {
    tag, children: [], dataset: {}, returnValue: '', open: false,
    setAttribute() {}, focus() {}, remove() {}, getClientRects: () => [1],
    querySelectorAll: () => [],
    append(...c) { node.children.push(...c); },
    addEventListener(type, fn) { (on[type] ??= []).push(fn); },
    close(v = '') {
      node.open = false;
      node.returnValue = v;
      for (const fn of on.close ?? []) fn();
    },
    showModal() {
      node.open = true;
      asked.push(node.children.filter((c) => c.tag === 'p').map((c) => c.textContent).join('\n'));
      node.close(confirmAnswer ? 'ok' : '');
    },
  };
  return node;
}
function answerDialogs(d) {
  d.createElement = fakeNode;
  d.body = { append() {} };
}
after(() => mock.timers.reset());

beforeEach(async () => {
  // Let whatever an earlier test left in flight end before the next one looks.
  await settle();
  for (const id of polls) clearInterval(id);
  polls.clear();
  doc = fakeDocument(IDS);
  answerDialogs(doc);
  el('nn-disk').textContent = 'checking…';
  el('nn-reach').textContent = '-';
  globalThis.document = doc;
  calls.length = 0;
  asked.length = 0;
  confirmAnswer = true;
  bridge.answers = {
    node_status: REC.off, stop_node: 'stopped', start_network_node: 'started', start_node: 'started',
    node_peers: 5, lan_ip: '192.168.1.5', public_ip: '203.0.113.7', disk_free_gb: 1200.5,
  };
  await node.nnSetMode('pruned');
  calls.length = 0;
});

test('the fake bridge makes this the desktop application', () => assert.equal(isDesktop, true));

describe('sync poll', () => {
  test('ticks at once, then every 4 s; a restart keeps one timer', async () => {
    bridge.answers.node_status = REC.pruned;
    node.startSyncPoll();
    await settle();
    assert.deepEqual(names(), ['node_status']);
    for (const id of ['d-sync', 'm-sync']) assert.equal(t(id), 'Syncing · 37% headers');
    for (const id of ['d-sync-dot', 'm-sync-dot']) assert.equal(el(id).className, 'dot a');
    assert.equal(t('d-sync-detail'), 'Runs on this computer as a public node.', 'the detail line follows the node');

    node.startSyncPoll();
    await settle();
    calls.length = 0;
    bridge.answers.node_status = { error: 'bridge down' };
    mock.timers.tick(4000);
    await settle();
    assert.deepEqual(names(), ['node_status'], 'one timer, not two');
    assert.equal(t('d-sync'), 'Not running');
    assert.equal(el('d-sync-dot').className, 'dot r');
  });

  test('an older answer arriving late does not overwrite a newer one', async () => {
    const pending = [];
    bridge.answers.node_status = () => new Promise((resolve) => pending.push(resolve));
    node.startSyncPoll();
    mock.timers.tick(4000);
    await settle();
    assert.equal(pending.length, 2);
    pending[1](REC.archival);
    await settle();
    pending[0](REC.off);
    await settle();
    assert.equal(t('d-sync'), 'Synced');
  });

  test('nodeEnsure starts the local node, swallows its error, and polls', async () => {
    bridge.answers.start_node = { error: 'No such file or directory (os error 2)' };
    await node.nodeEnsure();
    await settle();
    assert.deepEqual(calls.slice(0, 2).map((c) => [c.name, c.args]), [['start_node', { archival: false }], ['node_status', {}]]);
    assert.equal(t('toast'), '', 'silent');
    assert.equal(t('d-sync'), 'Not running');
  });
});

describe('starting a public node', () => {
  test('a local node is stopped first, with a 900 ms pause before the start', async () => {
    bridge.answers.node_status = REC.local;
    const done = node.nnStart();
    await settle();
    assert.deepEqual(names(), ['node_status', 'stop_node']);
    assert.equal(el('nn-start').disabled, true, 'no second start while this one runs');
    mock.timers.tick(899);
    await settle();
    assert.deepEqual(names(), ['node_status', 'stop_node']);
    mock.timers.tick(1);
    await done;
    await settle();
    const start = calls.find((c) => c.name === 'start_network_node');
    assert.deepEqual(start.args, { archival: false });
    assert.ok(start.at - calls[1].at >= 900);
    assert.equal(t('toast'), 'Public node starting.');
    assert.match(el('toast').className, /\bok\b/);
    assert.equal(el('nn-start').disabled, false);
    // The Network polls start: status, peers, reachability.
    assert.deepEqual(names().slice(3).sort(), ['lan_ip', 'node_peers', 'node_status', 'public_ip']);
    assert.equal(t('nn-peers'), '5');
    assert.equal(t('nn-reach'), 'Behind NAT · forward 22111');
  });

  const noStop = [
    ['a public pruned node already runs', REC.pruned, 'started'],
    ['the answer is "running"', REC.pruned, 'running'],
    ['nothing runs', REC.off, 'started'],
    ['a dead daemon left its mode', { ...REC.off, mode: 'local', uptimeSecs: 40 }, 'started'],
    ['the status request fails', { error: 'oops' }, 'started'],
  ];
  for (const [name, status, answer] of noStop) {
    test(`no stop when ${name}`, async () => {
      bridge.answers.node_status = status;
      bridge.answers.start_network_node = answer;
      await node.nnStart();
      assert.deepEqual(names().slice(0, 2), ['node_status', 'start_network_node']);
      assert.ok(!names().includes('stop_node'));
      // A daemon that was already there is not starting: the toast says it runs.
      assert.equal(t('toast'), answer === 'running' ? 'The public node is already running.' : 'Public node starting.');
    });
  }

  test('an error shows "Node error:" and does not start the polls', async () => {
    bridge.answers.start_network_node = { error: 'Permission denied (os error 13)' };
    await node.nnStart();
    await settle();
    assert.deepEqual(names(), ['node_status', 'start_network_node']);
    assert.equal(t('toast'), 'Node error: Permission denied (os error 13)');
    assert.match(el('toast').className, /\berr\b/);
    assert.equal(el('nn-start').disabled, false);
  });

  test('a second click while starting starts nothing more', async () => {
    bridge.answers.node_status = REC.local;
    const first = node.nnStart();
    await settle();
    await node.nnStart();
    mock.timers.tick(900);
    await first;
    assert.equal(names().filter((n) => n === 'start_network_node').length, 1);
    assert.equal(names().filter((n) => n === 'stop_node').length, 1);
  });
});

describe('archival', () => {
  test('choosing it measures the drive; too little space asks first', async () => {
    bridge.answers.disk_free_gb = 450.4;
    bridge.answers.node_status = REC.pruned;
    await node.nnSetMode('archival');
    assert.equal(t('nn-disk'), '450 GB');
    confirmAnswer = false;
    calls.length = 0;
    await node.nnStart();
    assert.deepEqual(asked, ['Archival needs about 600 GB free and this drive has about 450 GB. Start anyway?']);
    assert.deepEqual(names(), [], 'declined: nothing is sent');

    confirmAnswer = true;
    const done = node.nnStart();
    await settle();
    mock.timers.tick(900);
    await done;
    assert.deepEqual(calls.slice(0, 3).map((c) => [c.name, c.args]),
      [['node_status', {}], ['stop_node', {}], ['start_network_node', { archival: true }]]);
    assert.equal(t('toast'), 'Archival node starting. The full sync will take a while.');
  });

  for (const [gb, shown] of [[700, '700 GB'], [-1, 'unknown'], [0, 'unknown']]) {
    test(`${gb} GB free asks nothing and shows "${shown}"`, async () => {
      bridge.answers.disk_free_gb = gb;
      bridge.answers.node_status = REC.archival;
      await node.nnSetMode('archival');
      assert.equal(t('nn-disk'), shown);
      await node.nnStart();
      assert.deepEqual(asked, []);
      assert.deepEqual(names().slice(0, 3), ['disk_free_gb', 'node_status', 'start_network_node']);
      assert.ok(!names().includes('stop_node'), 'same mode: no stop');
    });
  }

  test('a failed disk check changes nothing', async () => {
    bridge.answers.disk_free_gb = { error: 'gone' };
    await node.nnSetMode('archival');
    assert.equal(t('nn-disk'), 'checking…');
  });

  test('a quick start waits for the disk check instead of skipping the warning', async () => {
    let answer;
    bridge.answers.disk_free_gb = () => new Promise((resolve) => { answer = resolve; });
    confirmAnswer = false;
    const picked = node.nnSetMode('archival');
    const started = node.nnStart();
    await settle();
    assert.deepEqual(asked, []);
    answer(100);
    await picked;
    await started;
    assert.equal(asked.length, 1);
    assert.deepEqual(names(), ['disk_free_gb']);
  });
});

describe('the Network card', () => {
  test('stop: toast, then the card shows the node off', async () => {
    bridge.answers.node_status = REC.pruned;
    await node.nnTick();
    await node.startSyncPoll();
    assert.deepEqual([t('nn-state'), el('nn-dot').className, t('nn-mode'), t('nn-uptime'), t('d-nn'), el('d-nn-dot').className],
      ['Syncing · 37% headers', 'dot a', 'Public', '1h 2m', 'Public · syncing', 'dot a']);
    bridge.answers.node_status = REC.off;
    calls.length = 0;
    await node.nnStop();
    assert.deepEqual(names(), ['stop_node', 'node_status']);
    assert.equal(t('toast'), 'Node stopped.');
    await node.startSyncPoll();
    assert.deepEqual([t('nn-state'), el('nn-dot').className, t('nn-mode'), t('nn-uptime'), t('nn-detail'), t('d-nn'), el('d-nn-dot').className],
      ['Not running', 'dot r', '-', '-', 'Off. Choose a node type below to start contributing.', 'Off', 'dot r']);
  });

  test('a failing stop shows its text alone', async () => {
    bridge.answers.stop_node = { error: 'weird' };
    await node.nnStop();
    assert.equal(t('toast'), 'weird');
    assert.match(el('toast').className, /\berr\b/);
  });

  test('a local node: gold while syncing, teal once synced; the dashboard says "Local" in gold', async () => {
    for (const [rec, dot] of [[REC.local, 'dot a'], [REC.localSynced, 'dot g']]) {
      bridge.answers.node_status = rec;
      await node.nnTick();
      await node.startSyncPoll();
      assert.equal(t('nn-state'), 'Running (local, for mining)');
      assert.equal(t('nn-mode'), 'Local (mining)');
      assert.equal(el('nn-dot').className, dot);
      assert.equal(t('d-nn'), 'Local');
      assert.equal(el('d-nn-dot').className, 'dot a');
    }
  });

  test('polls: status every 4 s, peers every 15 s, reachability once', async () => {
    node.nnPollStart();
    await settle();
    calls.length = 0;
    mock.timers.tick(15000);
    await settle();
    const count = (n) => names().filter((x) => x === n).length;
    assert.equal(count('node_status'), 3);
    assert.equal(count('node_peers'), 1);
    assert.equal(count('public_ip'), 0);
    node.nnPollStart();
    await settle();
    calls.length = 0;
    mock.timers.tick(4000);
    await settle();
    assert.equal(count('node_status'), 1, 'a restart replaces the timers');
  });

  test('peers: the count, or "-" when the request fails', async () => {
    await node.nnPeersTick();
    assert.equal(t('nn-peers'), '5');
    bridge.answers.node_peers = { error: 'x' };
    await node.nnPeersTick();
    assert.equal(t('nn-peers'), '-');
  });

  test('reachability', async () => {
    const table = [
      ['192.168.1.5', '', 'unknown'],
      ['203.0.113.7', '203.0.113.7', 'Public IP · reachable'],
      ['192.168.1.5', '203.0.113.7', 'Behind NAT · forward 22111'],
    ];
    for (const [lan, pub, want] of table) {
      bridge.answers.lan_ip = lan;
      bridge.answers.public_ip = pub;
      await node.nnReach();
      assert.equal(t('nn-reach'), want);
    }
    bridge.answers.public_ip = { error: 'x' };
    await node.nnReach();
    assert.equal(t('nn-reach'), 'Behind NAT · forward 22111', 'a failed request changes nothing');
  });
});
