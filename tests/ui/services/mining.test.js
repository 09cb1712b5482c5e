// The mining service's poll runs from start-up: a miner taken back from an earlier run shows on
// the dashboard and the sidebar at the first answer, with the Mining screen never wired or drawn.
// The notice helper under it keeps telling the others when one follower throws.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { fakeBridge } from '../helpers/fake-bridge.js';
import { announcer } from '../../../ui/core/announcer.js';

const bridge = fakeBridge({ settings: { API: 'http://127.0.0.1:9', EXPLORER: 'http://127.0.0.1:9' } });
Object.assign(bridge.answers, {
  mining_status: {
    miner: true, stratum: false, hashrate: '1.00 MH/s', workers: 0, blocks: 0,
    sources: { miner: { running: true, hashrate: '1.00 MH/s' }, stratum: { running: false }, pool: { running: false } },
  },
  node_status: { running: true, synced: true, mode: 'local', detail: '' },
});
const asked = () => bridge.calls.map((c) => c.name);
globalThis.setInterval = () => 0; // each step below asks for its own tick

const IDS = ['d-mining', 'd-mine-dot', 'd-mine-detail', 'nav-mining-live', 'nav-mining', 'd-sync', 'd-sync-dot',
  'd-sync-detail', 'd-nn', 'd-nn-dot', 'd-mode', 'm-state'];
const doc = fakeDocument(IDS);
doc.els.get('nav-mining-live').hidden = true;
doc.els.get('d-mining').textContent = 'Off';
globalThis.document = doc;
const text = (id) => doc.els.get(id).textContent;

const { wireDashboard } = await import('../../../ui/screens/dashboard/screen.js');
const { wireSidebar } = await import('../../../ui/screens/sidebar/screen.js');
const { startMiningPoll } = await import('../../../ui/services/mining.js');
const { startSyncPoll } = await import('../../../ui/services/node.js');

test('a miner running at start-up shows as active on the dashboard and the sidebar after one poll', async () => {
  wireSidebar();
  wireDashboard();
  await startSyncPoll();
  await startMiningPoll();
  assert.deepEqual(asked(), ['node_status', 'mining_status']);
  assert.equal(text('d-mining'), 'Active');
  assert.equal(doc.els.get('d-mine-dot').className, 'dot g');
  assert.equal(text('d-mine-detail'), '1.00 MH/s');
  assert.equal(doc.els.get('nav-mining-live').hidden, false);
  assert.match(doc.els.get('nav-mining').className, /\bmining\b/);
  assert.equal(text('m-state'), '', 'the Mining screen is not drawn by anyone else');
  assert.deepEqual([text('d-sync'), text('d-sync-detail'), text('d-nn')],
    ['Synced', 'Runs on this computer for mining.', 'Local']);
});

test('a follower that throws does not keep the others from the news', () => {
  const news = announcer();
  const heard = [];
  news.follow((v) => heard.push(`a${v}`));
  news.follow(() => { throw new Error('broken follower'); });
  const stop = news.follow((v) => heard.push(`c${v}`));
  const logged = console.error;
  console.error = () => {};
  try {
    news.announce(1);
    stop();
    news.announce(2);
  } finally {
    console.error = logged;
  }
  assert.deepEqual(heard, ['a1', 'c1', 'a2']);
  assert.deepEqual(news.last, [2]);
});
