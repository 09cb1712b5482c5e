// The node controller's pure pieces as tables, and what it does in an
// ordinary browser, where no native command exists.
import '../helpers/local-settings.js';
import { test, describe, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import {
  fmtUptime, syncView, nnView, diskText, archivalQuestion, reachText, startAnswerText, LIGHT_MODE, NEEDS_DESKTOP,
} from '../../../ui/screens/network/view.js';
import {
  nnStart, nnSetMode, nnCheckDisk, nnTick, nnPeersTick, nnReach, nnPollStart, nnStop,
} from '../../../ui/screens/network/screen.js';
import { startSyncPoll, nodeEnsure } from '../../../ui/services/node.js';

afterEach(() => { delete globalThis.document; });

test('fmtUptime', () => {
  const table = [
    [undefined, '0s'], [null, '0s'], [0, '0s'], [-5, '0s'], [Number.NaN, '0s'], [59.9, '59s'],
    [59, '59s'], [60, '1m'], [119, '1m'], [3599, '59m'], [3600, '1h 0m'], [3725, '1h 2m'],
    [86399, '23h 59m'], [90061, '25h 1m'],
  ];
  for (const [s, want] of table) assert.equal(fmtUptime(s), want, String(s));
});

describe('status record → sync cards', () => {
  const table = [
    [null, 'Not running', 'r'],
    [{ running: false, synced: true, detail: 'resolving virtual', mode: 'local' }, 'Not running', 'r'],
    [{ running: true, synced: false, detail: '' }, 'Syncing…', 'a'],
    [{ running: true, synced: false, detail: 'resolving virtual' }, 'Syncing · resolving virtual', 'a'],
    [{ running: true, synced: false, detail: '37% headers' }, 'Syncing · 37% headers', 'a'],
    [{ running: true, synced: true, detail: '' }, 'Synced', 'g'],
    // A malformed record reads as "not running", never as a crash.
    [{ running: 'yes', synced: true }, 'Not running', 'r'],
    [{ running: true, synced: false, detail: 42 }, 'Syncing…', 'a'],
  ];
  for (const [rec, label, dot] of table) {
    test(JSON.stringify(rec), () => assert.deepEqual(syncView(rec), { label, dot }));
  }
});

describe('status record → Network screen and dashboard card', () => {
  const off = {
    state: 'Not running', dot: 'r', uptime: '-', detail: 'Off. Choose a node type below to start contributing.',
    dash: 'Off', dashDot: 'r',
  };
  const LOCAL = 'Node is running locally for mining. Start a public node here to also help decentralize.';
  const PUBLIC = 'Your node is public and helping the network.';
  const table = [
    ['no record', null, { ...off, mode: '-' }],
    ['stopped', { running: false, synced: false, detail: '', mode: '', uptimeSecs: 0 }, { ...off, mode: '-' }],
    // A daemon that died by itself keeps its mode on show, not its uptime.
    ['died, public', { running: false, synced: false, detail: '', mode: 'public-pruned', uptimeSecs: 500 },
      { ...off, mode: 'Public' }],
    ['local syncing', { running: true, synced: false, detail: 'validating proof', mode: 'local', uptimeSecs: 59 },
      { state: 'Running (local, for mining)', dot: 'a', mode: 'Local (mining)', uptime: '59s', detail: LOCAL, dash: 'Local', dashDot: 'a' }],
    ['local synced', { running: true, synced: true, detail: '', mode: 'local', uptimeSecs: 3600 },
      { state: 'Running (local, for mining)', dot: 'g', mode: 'Local (mining)', uptime: '1h 0m', detail: LOCAL, dash: 'Local', dashDot: 'a' }],
    ['pruned syncing', { running: true, synced: false, detail: '37% headers', mode: 'public-pruned', uptimeSecs: 61 },
      { state: 'Syncing · 37% headers', dot: 'a', mode: 'Public', uptime: '1m', detail: PUBLIC, dash: 'Public · syncing', dashDot: 'a' }],
    ['pruned, no stage yet', { running: true, synced: false, detail: '', mode: 'public-pruned', uptimeSecs: 1 },
      { state: 'Syncing…', dot: 'a', mode: 'Public', uptime: '1s', detail: PUBLIC, dash: 'Public · syncing', dashDot: 'a' }],
    ['archival synced', { running: true, synced: true, detail: '', mode: 'public-archival', uptimeSecs: 3725 },
      { state: 'Synced', dot: 'g', mode: 'Archival · public', uptime: '1h 2m', detail: PUBLIC, dash: 'Public · synced', dashDot: 'g' }],
    ['running, mode unknown', { running: true, synced: true, detail: '', mode: 'other', uptimeSecs: 5 },
      { state: 'Running (local, for mining)', dot: 'g', mode: '-', uptime: '5s', detail: LOCAL, dash: 'Local', dashDot: 'a' }],
  ];
  for (const [name, rec, want] of table) test(name, () => assert.deepEqual(nnView(rec), want));
});

test('free space text', () => {
  const table = [[-1, 'unknown'], [0, 'unknown'], [null, 'unknown'], ['x', 'unknown'], [Number.NaN, 'unknown'],
    [1.5, '2 GB'], [450.4, '450 GB'], [1234.6, '1,235 GB'], [2000000, '2,000,000 GB']];
  for (const [gb, want] of table) assert.equal(diskText(gb, 'en-US'), want, String(gb));
  assert.equal(diskText(1234.6, 'de-DE'), '1.235 GB');
});

test('archival confirmation', () => {
  const ask = (gb) => `Archival needs about 600 GB free and this drive has about ${gb} GB. Start anyway?`;
  const table = [[450, ask(450)], [0.6, ask(1)], [599.4, ask(599)], [600, null], [700, null],
    [0, null], [-1, null], [undefined, null], [Number.NaN, null]];
  for (const [gb, want] of table) assert.equal(archivalQuestion(gb), want, String(gb));
});

test('a start on a running node says it runs, not that it starts', () => {
  const table = [
    ['running', false, 'The public node is already running.'],
    ['running', true, 'The archival node is already running.'],
    ['started', false, 'Public node starting.'],
    ['started', true, 'Archival node starting. The full sync will take a while.'],
    [undefined, false, 'Public node starting.'],
  ];
  for (const [answer, archival, want] of table) assert.equal(startAnswerText(answer, archival), want);
});

test('reachability', () => {
  const table = [
    ['192.168.1.5', '', 'unknown'],
    ['192.168.1.5', undefined, 'unknown'],
    ['203.0.113.7', '203.0.113.7', 'Public IP · reachable'],
    ['192.168.1.5', '203.0.113.7', 'Behind NAT · forward 22111'],
    ['127.0.0.1', '2001:db8::1', 'Behind NAT · forward 22111'],
  ];
  for (const [lan, pub, want] of table) assert.equal(reachText(lan, pub), want, `${lan} ${pub}`);
});

const IDS = ['d-sync', 'd-sync-dot', 'd-sync-detail', 'm-sync', 'm-sync-dot', 'd-nn', 'd-nn-dot', 'toast',
  'nn-state', 'nn-dot', 'nn-detail', 'nn-mode', 'nn-peers', 'nn-uptime', 'nn-reach', 'nn-disk',
  'nn-seg-pruned', 'nn-seg-archival', 'nn-desc-pruned', 'nn-desc-archival', 'nn-start'];

function page() {
  const doc = fakeDocument(IDS);
  for (const [id, t] of [['d-sync', 'Light mode'], ['nn-state', 'Not running'], ['nn-disk', 'checking…'],
    ['nn-peers', '-'], ['nn-reach', '-'], ['m-sync', 'Not running']]) doc.els.get(id).textContent = t;
  doc.els.get('d-sync-dot').className = 'dot a';
  doc.els.get('nn-seg-pruned').className = 'on';
  doc.els.get('nn-desc-archival').hidden = true;
  globalThis.document = doc;
  return doc;
}
const snapshot = (doc) => JSON.stringify([...doc.els.values()].map((e) => [e.id, e.textContent, e.className, e.hidden]));

(await import('../../../ui/screens/dashboard/screen.js')).wireDashboard();
(await import('../../../ui/screens/mining/screen.js')).wireMining();

describe('in a browser', () => {
  test('the dashboard shows light mode with a teal dot', () => {
    const doc = page();
    assert.equal(startSyncPoll(), undefined);
    assert.equal(doc.els.get('d-sync').textContent, LIGHT_MODE.label);
    assert.equal(doc.els.get('d-sync-detail').textContent,
      'Wallet runs on the public network. Start mining to run a full Ovrel node.');
    assert.equal(doc.els.get('d-sync-dot').className, 'dot g');
    assert.equal(doc.els.get('m-sync').textContent, 'Not running', 'the mining card is left alone');
  });

  test('starting a node only explains why it cannot', async () => {
    const doc = page();
    await nnStart();
    assert.equal(doc.els.get('toast').textContent, NEEDS_DESKTOP);
    assert.equal(NEEDS_DESKTOP, 'Running a node needs the desktop app.');
    assert.match(doc.els.get('toast').className, /\berr\b/);
    assert.equal(doc.els.get('nn-start').disabled, undefined, 'the button is never disabled');
  });

  test('the node-type switch works; the disk check does not run', async () => {
    const doc = page();
    await nnSetMode('archival');
    assert.equal(doc.els.get('nn-seg-archival').className, 'on');
    assert.equal(doc.els.get('nn-seg-pruned').className, '');
    assert.equal(doc.els.get('nn-desc-archival').hidden, false);
    assert.equal(doc.els.get('nn-desc-pruned').hidden, true);
    assert.equal(doc.els.get('nn-disk').textContent, 'checking…');
    await nnSetMode('pruned');
    assert.equal(doc.els.get('nn-seg-pruned').className, 'on');
    assert.equal(doc.els.get('nn-desc-archival').hidden, true);
    await nnSetMode('bogus');
    assert.equal(doc.els.get('nn-seg-pruned').className, 'on', 'an unknown type changes nothing');
  });

  test('everything else leaves the page as it was', async () => {
    const doc = page();
    const before = snapshot(doc);
    await Promise.all([nodeEnsure(), nnCheckDisk(), nnTick(), nnPeersTick(), nnReach(), nnPollStart(), nnStop()]);
    assert.equal(snapshot(doc), before);
  });
});
