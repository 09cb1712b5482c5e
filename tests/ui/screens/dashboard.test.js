// The dashboard follows the account: opening, locking and switching a wallet redraw it at once
// (the network figures and the ticker), not only when the next network timer fires; the mode
// line and the sync card follow their services from start-up.
import '../helpers/local-settings.js';
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { io as explorerIo } from '../../../ui/services/explorer.js';
import { closeAccount, setSingleKey, announce } from '../../../ui/services/account.js';
import { wireDashboard } from '../../../ui/screens/dashboard/screen.js';
import { wireSidebar } from '../../../ui/screens/sidebar/screen.js';
import { startSyncPoll } from '../../../ui/services/node.js';

const IDS = [
  'd-addr', 'd-bal', 'd-balwarn', 'd-mode', 'd-diff', 'd-height', 'd-hash', 'tk-diff', 'tk-height', 'tk-hash',
  'net-badge', 'net-status', 'net-dot', 'd-sync', 'd-sync-detail', 'd-sync-dot', 'd-explorer', 'f-explorer',
];
const realIo = { ...explorerIo };
let doc;

// An explorer that answers the network figures and a balance of 0.
function fakeExplorer() {
  explorerIo.fetch = async (url) => {
    const body = url.endsWith('/info/blockdag') ? { difficulty: 1500, virtualDaaScore: '7', networkName: 'ovrel-mainnet' }
      : url.endsWith('/info/virtual-chain-blue-score') ? { blueScore: '4200' }
        : { balance: '0' };
    return { status: 200, text: async () => JSON.stringify(body) };
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

beforeEach(() => {
  doc = fakeDocument(IDS);
  globalThis.document = doc;
  fakeExplorer();
});

afterEach(() => {
  closeAccount();
  Object.assign(explorerIo, realIo);
  delete globalThis.document;
});

globalThis.document = fakeDocument(IDS);
wireSidebar();
wireDashboard();
delete globalThis.document;

test('in a browser the mode line says so and the sync card explains the light mode', () => {
  globalThis.document = doc;
  wireSidebar();
  startSyncPoll();
  assert.equal(doc.els.get('d-mode').textContent, 'Browser · wallet only');
  assert.equal(doc.els.get('d-sync').textContent, 'Light mode');
  assert.equal(doc.els.get('d-sync-dot').className, 'dot g');
});

const cases = [
  ['a wallet opens', () => { setSingleKey(new Uint8Array(32).fill(7)); announce('open'); }],
  ['the wallet locks', () => closeAccount()],
];

for (const [what, act] of cases) {
  test(`the dashboard redraws when ${what}`, async () => {
    act();
    await settle();
    const text = (id) => doc.els.get(id).textContent;
    assert.equal(text('tk-height'), '4,200');
    assert.equal(text('d-height'), '4,200');
    assert.equal(text('net-status'), 'Connected to network');
  });
}

test('the AI-mining card: on or off, tasks answered, earnings', async () => {
  const { earnCard } = await import('../../../ui/screens/dashboard/earn-card.js');
  assert.deepEqual(earnCard({ earnOn: true, earnTasks: 3, earnOvl: 0.1235 }),
    { label: 'Contributing', dot: 'g', tasks: '3', ovl: '0.1235 OVL' });
  assert.deepEqual(earnCard({ earnOn: false, earnTasks: 0, earnOvl: 0 }), { label: 'Off', dot: 'r', tasks: '0', ovl: '0 OVL' });
});
