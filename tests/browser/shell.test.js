// The page frame in an ordinary browser: tabs, fragment routing, browser
// mode, the footer, saved settings, and the content security policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useHarness, waitFor } from './harness.js';

const TABS = ['dash', 'wallet', 'mining', 'network', 'earn'];
const ctx = useHarness();

const shown = (page) => page.evaluate((tabs) => tabs.filter((t) => !document.getElementById(`tab-${t}`).hidden)
  .concat(tabs.filter((t) => document.getElementById(`nav-${t}`).classList.contains('on')).map((t) => `nav-${t}`)), TABS);

test('the address fragment picks the first tab', async () => {
  for (const [fragment, want] of [['mining', 'mining'], ['earn', 'earn'], ['settings', 'dash'], ['', 'dash'], ['Mining', 'dash']]) {
    const p = await ctx.h.open({ api: ctx.ex.url, fragment });
    assert.deepEqual(await shown(p.page), [want, `nav-${want}`], `#${fragment}`);
    assert.deepEqual(await p.problems(), []);
    await p.close();
  }
});

test('clicking the sidebar switches tabs and leaves the address alone', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  for (const t of ['wallet', 'mining', 'network', 'earn', 'dash']) {
    await p.page.click(`#nav-${t}`);
    assert.deepEqual(await shown(p.page), [t, `nav-${t}`]);
  }
  assert.equal(new URL(p.page.url()).hash, '');
  // Editing the fragment in a browser's address bar switches too.
  await p.page.evaluate(() => { location.hash = 'network'; });
  await waitFor(p.page, 'the Network tab to show', () => !document.getElementById('tab-network').hidden);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('browser mode: desktop-only cards dimmed, no native command, ever', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url });
  const cards = await p.page.$$eval('.desktop-only', (els) => els.map((e) => e.classList.contains('dimmed')));
  assert.ok(cards.length >= 4, 'every screen with native controls has its cards');
  assert.ok(cards.every(Boolean), 'every desktop-only card is dimmed');
  assert.equal(await p.text('d-mode'), 'Browser · wallet only');
  const readsAtStart = await p.bridgeReads();
  // Walk every tab and press every button and switch a user can reach. A
  // switch may hide one panel and show another (the mining mode), so each
  // tab is walked twice, pressing whatever is visible when its turn comes.
  for (const t of TABS) {
    await p.page.click(`#nav-${t}`);
    for (let pass = 0; pass < 2; pass++) {
      for (const el of await p.page.$$(`#tab-${t} button, #tab-${t} input[type=checkbox]`)) {
        // A disabled control is none a user can press.
        if (await el.isVisible() && await el.isEnabled()) await el.click();
      }
    }
  }
  await p.page.waitForTimeout(300);
  assert.equal(await p.bridgeReads(), readsAtStart, 'nothing reached for the native bridge after start-up');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('desktop mode: nothing dimmed, the mode line says so', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, bridge: { answers: {} } });
  assert.equal(await p.page.$$eval('.dimmed', (els) => els.length), 0);
  assert.equal(await p.text('d-mode'), 'Desktop · full node capable');
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('frame: title, version, footer links, ticker, sidebar line', async () => {
  const p = await ctx.h.open({ api: ctx.ex.url, explorer: 'http://127.0.0.1:7/explore',
    settings: { WEBSITE: 'http://127.0.0.1:7/site', WEB_WALLET: 'http://127.0.0.1:7/web' } });
  assert.equal(await p.page.title(), 'OVREL');
  assert.equal(await p.text('app-ver'), '2.3.0');
  const links = await p.page.$$eval('footer a, #d-explorer', (as) => as.map((a) => [a.textContent, a.href, a.target]));
  assert.deepEqual(links, [
    ['explorer', 'http://127.0.0.1:7/explore', '_blank'],
    ['Website', 'http://127.0.0.1:7/site', '_blank'],
    ['Explorer', 'http://127.0.0.1:7/explore', '_blank'],
    ['Web wallet', 'http://127.0.0.1:7/web', '_blank'],
  ]);
  const ticker = await p.page.$$eval('.ticker .tk', (tks) => tks.map((t) => t.innerText.replace(/\s+/g, ' ')));
  assert.equal(ticker.length, 4);
  assert.match(ticker[3], /Block time 1\.0s/i);
  const box = await p.page.$eval('.side', (e) => e.getBoundingClientRect().width);
  assert.equal(box, 230);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});

test('start-up restores the pool URL and worker only; a broken record is skipped', async () => {
  const cfg = JSON.stringify({ url: 'stratum+tcp://127.0.0.1:3333', wallet: 'ovrel:xyz', worker: '<b>rig7</b>', pass: 'p' });
  let p = await ctx.h.open({ api: ctx.ex.url, storage: { ovrel_pool_cfg: cfg } });
  const fields = () => p.page.evaluate(() => ['p-url', 'p-wallet', 'p-worker', 'p-pass'].map((id) => document.getElementById(id).value));
  assert.deepEqual(await fields(), ['stratum+tcp://127.0.0.1:3333', '', '<b>rig7</b>', '']);
  await p.close();
  p = await ctx.h.open({ api: ctx.ex.url, storage: { ovrel_pool_cfg: '{not json' } });
  assert.deepEqual(await fields(), ['', '', '', '']);
  assert.deepEqual(await p.problems(), []);
  await p.close();
});
