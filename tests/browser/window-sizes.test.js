// Every screen at a large, a laptop and a small window, with a wallet open and the node and
// miners reporting big figures: nothing scrolls sideways, the sidebar keeps only its icons
// below 960 pixels (the names stay tooltips and accessible names), each screen's key figures
// are in sight without scrolling at 1024×700, and no figure breaks across lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, screenshot, waitFor } from './harness.js';
import { countIs, textIs, textIsNot } from './steps.js';
import { addrFromPriv, unhex } from '../../ui/core/wallet.js';

const ctx = useHarness();

const KEY_HEX = '3c'.repeat(32);
const ADDR = addrFromPriv(unhex(KEY_HEX));
const PW = 'Correct-horse-9';

const SIZES = [
  { width: 1400, height: 900 },
  { width: 1024, height: 700 },
  { width: 800, height: 600 },
];

const NAV = { dash: 'Dashboard', wallet: 'Wallet', mining: 'Mining', network: 'Network', earn: 'Earn (AI)' };

// What each screen is for, in figures: these must be in sight at 1024×700.
const KEY_FIGURES = {
  dash: ['d-bal', 'd-sync', 'd-mining', 'd-nn', 'd-earn', 'd-diff', 'd-height', 'd-hash'],
  wallet: ['w-bal', 'w-addr'],
  mining: ['m-state', 'm-hashrate', 'm-workers', 'm-blocks'],
  network: ['nn-state', 'nn-mode', 'nn-peers', 'nn-uptime', 'nn-reach'],
  earn: ['earn-state', 'earn-tasks', 'earn-ovl'],
};

// Figures that read as one token (each selector must find at least one): a break inside any of
// them misleads.
const TICKER = ['#tk-height', '#tk-diff', '#tk-hash'];
const ONE_LINE = {
  dash: [...TICKER, '#d-bal', '#d-addr', '#d-diff', '#d-height', '#d-hash', '#d-earn-tasks', '#d-earn-ovl'],
  wallet: [...TICKER, '#w-bal', '#w-addr', '#w-history .w-htx', '#w-history .w-hamt'],
  mining: [...TICKER, '#m-hashrate', '#m-workers', '#m-blocks'],
  network: [...TICKER, '#nn-peers', '#nn-uptime'],
  earn: [...TICKER, '#earn-tasks', '#earn-ovl'],
};

// A payment in and one out, with big amounts, for the history's rows.
const HISTORY = [
  { transaction_id: 'e'.repeat(64), block_time: 1700000000000,
    outputs: [{ script_public_key_address: ADDR, amount: 123456789012345678n }], inputs: [] },
  { transaction_id: 'f'.repeat(64), block_time: 1700000001000,
    outputs: [{ script_public_key_address: addrFromPriv(unhex('5d'.repeat(32))), amount: 98765432101234567n }],
    inputs: [{ previous_outpoint_address: ADDR, previous_outpoint_amount: 98765432101254567n }] },
];

// The sizes of everything measured, read in the page in one go.
function measure({ name, key, oneLine }) {
  const box = (id) => document.getElementById(id).getBoundingClientRect();
  // The lines a figure's text lies on: distinct tops of its text's boxes.
  const linesOf = (el) => {
    const r = document.createRange();
    r.selectNodeContents(el);
    return new Set([...r.getClientRects()].filter((b) => b.width > 0).map((b) => Math.round(b.top))).size;
  };
  // Every element the selector finds is on one line: the most lines any of them takes (0: none found).
  const lines = (sel) => Math.max(0, ...[...document.querySelectorAll(sel)].map(linesOf));
  // A figure cut off by its own box (an ellipsis, a clip) is as unreadable as a broken one.
  const clipped = (sel) => [...document.querySelectorAll(sel)]
    .some((el) => getComputedStyle(el).display !== 'inline' && el.scrollWidth > el.clientWidth + 1);
  // The network line and the mode line: their whole text inside the window, not clipped away.
  const readable = (id) => {
    const el = document.getElementById(id);
    const b = el.getBoundingClientRect();
    return b.width > 1 && b.left >= 0 && b.right <= innerWidth && b.top >= 0 && b.bottom <= innerHeight
      && getComputedStyle(el).clipPath === 'none' && el.scrollWidth <= el.clientWidth + 1;
  };
  const nav = [...document.querySelectorAll('.nav > button')].map((b) => ({
    id: b.id,
    title: b.title,
    shown: b.querySelector('span:not(.live)').getBoundingClientRect().width > 1,
  }));
  return {
    shown: !document.getElementById(`tab-${name}`).hidden,
    overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
    scrollY: window.scrollY,
    side: Math.round(document.querySelector('.side').getBoundingClientRect().width),
    nav,
    status: { 'net-status': readable('net-status'), 'd-mode': readable('d-mode') },
    key: Object.fromEntries(key.map((id) => [id, { top: box(id).top, bottom: box(id).bottom }])),
    lines: Object.fromEntries(oneLine.map((sel) => [sel, lines(sel)])),
    clipped: oneLine.filter(clipped),
    texts: Object.fromEntries(oneLine.map((sel) => [sel, [...document.querySelectorAll(sel)].map((e) => e.textContent)])),
  };
}

test('every screen at 1400×900, 1024×700 and 800×600', async () => {
  // The widest figures each formatter gives: a difficulty just below its scaled form, a height
  // of ten digits, an amount of ten whole digits and eight decimals.
  ctx.ex.set({
    dag: { virtualDaaScore: 9876543210, difficulty: 987654321.987, networkName: 'ovrel-mainnet' },
    blueScore: 9876543210,
    balances: { [ADDR]: 123456789012345678n },
    history: { [ADDR]: HISTORY },
  });
  const p = await ctx.h.open({
    api: ctx.ex.url,
    fragment: 'wallet',
    viewport: SIZES[0],
    bridge: {
      answers: {
        mining_status: { blocks: 123456, hashrate: '256.78GH/s', miner: true, stratum: true, workers: 1024 },
        node_status: { detail: '', mode: 'local', running: true, synced: true, uptimeSecs: 1234567 },
        node_peers: 128, lan_ip: '192.168.100.200', public_ip: '203.0.113.7',
      },
    },
  });

  await p.page.click('#w-show-import');
  await p.page.fill('#w-impkey', KEY_HEX);
  await p.page.fill('#w-imppass', PW);
  await p.page.click('#w-import-btn');
  await waitFor(p.page, 'a balance figure with digits on the open wallet', () => !document.getElementById('w-view').hidden
    && /\d/.test(document.getElementById('w-bal').textContent), null,
  { timeout: 60000, seen: () => ({ viewHidden: document.getElementById('w-view').hidden, balance: document.getElementById('w-bal').textContent }) });
  assert.equal(await p.text('w-bal'), '1,234,567,890.12345678');
  assert.equal(await p.text('w-addr'), ADDR);
  await countIs(p.page, '#w-history .w-hrow', 2);

  for (const size of SIZES) {
    await p.page.setViewportSize(size);
    const narrow = size.width < 960;
    for (const [name, label] of Object.entries(NAV)) {
      const where = `${name} at ${size.width}×${size.height}`;
      await p.page.click(`#nav-${name}`);
      await p.page.evaluate(() => window.scrollTo(0, 0));
      if (name === 'mining') await textIs(p.page, 'm-blocks', '123456');
      if (name === 'network') await textIsNot(p.page, 'nn-reach', '-');
      if (name === 'dash') await textIsNot(p.page, 'd-height', '-');
      const m = await p.page.evaluate(measure, { name, key: KEY_FIGURES[name], oneLine: ONE_LINE[name] });

      assert.equal(m.shown, true, where);
      assert.equal(m.overflow, 0, `${where}: nothing scrolls sideways`);
      assert.ok(narrow ? m.side <= 72 : m.side === 230, `${where}: sidebar ${m.side} pixels wide`);
      assert.deepEqual(m.nav.map((n) => [n.id, n.title, n.shown]),
        Object.entries(NAV).map(([t, l]) => [`nav-${t}`, l, !narrow]), `${where}: nav names`);
      // The name leads; a running sign may add its own words after it.
      const named = p.page.getByRole('button', { name: new RegExp(`^${label.replace(/[()]/g, '\\$&')}`) });
      assert.equal(await named.getAttribute('id', { timeout: 5000 }), `nav-${name}`,
        `${where}: the entry keeps its accessible name`);
      assert.deepEqual(Object.entries(m.lines).filter(([, n]) => n !== 1), [], `${where}: figures on one line ${JSON.stringify(m.texts)}`);
      assert.deepEqual(m.clipped, [], `${where}: figures shown whole`);
      assert.deepEqual(m.status, { 'net-status': true, 'd-mode': true }, `${where}: the network and mode lines readable`);
      if (size.width === 1024) {
        const below = Object.entries(m.key).filter(([, b]) => b.top < 0 || b.bottom > size.height);
        assert.deepEqual(below, [], `${where}: key figures above the fold`);
      }
      await screenshot(p.page, `window-${name}-${size.width}x${size.height}`);
    }
  }
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
