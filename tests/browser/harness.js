// Browser test harness: the page served from ui/ by a small static server
// (with the desktop shell's content security policy), Debian's Chromium
// driven headless by playwright-core, and helpers to open the page.
//
//   const h = await startHarness();                 // static server + browser
//   const ex = await startFakeExplorer();           // tests/fixtures/fake-explorer.js
//   const p = await h.open({ api: ex.url, fragment: 'mining' });
//   await p.page.click('#nav-wallet');
//   assert.deepEqual(p.problems(), []);             // page errors, CSP violations, stray requests
//   await h.close();
//
// A test file that needs one of each for all its tests calls `const ctx = useHarness()` at
// the top and uses `ctx.h` and `ctx.ex`.
//
// Pointing the page at fakes: there is no desktop shell in a browser, so
// `open` injects `window.ovrel_test_settings = { API, EXPLORER, COORD, ... }`
// before any page script runs; services/settings.js reads it only when no desktop
// bridge exists. Explorer-bound settings default to an unused loopback port,
// so a forgotten setting fails locally instead of reaching the internet.
//
// `storage` seeds localStorage once before the first load; `beforeLoad(page)`
// runs just before navigation (e.g. `page.clock.install()`).
//
// Desktop mode: `open({ bridge: { answers } })` injects a fake frozen
// `window.ovrel` whose `invoke(name, args)` records every call (read them
// with `p.nativeCalls()`) and answers from `answers[name]`: a value, or
// `{ error: 'text' }` to reject with that text, or a missing entry to reject
// with "unknown command". The page sees the answers as `window.__bridgeAnswers`,
// where a test may change one (or define a getter) to answer differently from
// then on. Without `bridge`, every read of `window.ovrel` is counted
// (`p.bridgeReads()`), so a test can prove the page never reached for the
// native bridge after start-up.
//
// Every request the page makes to an address outside 127.0.0.0/8 is aborted
// and listed in `p.blocked`.
//
// Waiting: `waitFor(page, 'what', fn, arg, { timeout, seen })` polls like
// page.waitForFunction, and a timeout names what it waited for and the last value
// seen. The steps every flow shares (the toast, the balance, dialogs, focus, an
// element's text) are in steps.js beside this file. Screenshots stay in the run's
// own temporary folder unless OVREL_SHOTS names one to keep them in.

import http from 'node:http';
import fs from 'node:fs/promises';
import fsSync from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, errors } from 'playwright-core';
import { before, after } from 'node:test';
import { startFakeExplorer } from '../fixtures/fake-explorer.js';

export const UI_DIR = fileURLToPath(new URL('../../ui/', import.meta.url));

// The policy the desktop shell sends with every page file: the one file both embed.
export const CSP = fsSync.readFileSync(path.join(UI_DIR, 'csp'), 'utf8').trim();

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

export async function startStatic({ root = UI_DIR, csp = CSP } = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    const file = path.resolve(root, `.${rel}`);
    if (!file.startsWith(path.resolve(root) + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, {
        'Content-Type': MIME[path.extname(file)] ?? 'application/octet-stream',
        'Content-Security-Policy': csp,
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(() => resolve()); }),
  };
}

export const CHROMIUM = process.env.OVREL_CHROMIUM || '/usr/bin/chromium';

// Playwright gives the browser a fresh temporary profile; every `open`
// below gets its own context, so storage never leaks between tests.
export async function launchBrowser() {
  if (!fsSync.existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: apt-get install -y chromium`);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    // Figures are checked as an English-speaking user sees them.
    newContext: (viewport) => browser.newContext({ viewport, locale: 'en-US' }),
    close: () => browser.close(),
  };
}

function isLoopback(u) {
  try {
    const { protocol, hostname } = new URL(u);
    if (protocol === 'data:' || protocol === 'blob:' || protocol === 'about:') return true;
    return /^127\.\d+\.\d+\.\d+$/.test(hostname) || hostname === '[::1]' || hostname === 'localhost';
  } catch {
    return false;
  }
}

// Runs in the page before its scripts. Kept free of closures: playwright
// serialises it.
function pageInit({ settings, bridge }) {
  window.ovrel_test_settings = Object.freeze(settings);
  window.__problems = [];
  window.addEventListener('error', (e) => window.__problems.push(`error: ${e.message}`));
  window.addEventListener('unhandledrejection', (e) =>
    window.__problems.push(`unhandled rejection: ${e.reason?.message ?? e.reason}`));
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__problems.push(`CSP: ${e.violatedDirective} ${e.blockedURI}`));
  if (bridge) {
    window.__nativeCalls = [];
    const answers = bridge.answers ?? {};
    window.__bridgeAnswers = answers;
    const invoke = (name, args) => {
      window.__nativeCalls.push({ name, args: JSON.parse(JSON.stringify(args ?? {})) });
      if (!(name in answers)) return Promise.reject(`unknown command: ${name}`);
      const a = answers[name];
      if (a && typeof a === 'object' && 'error' in a) return Promise.reject(a.error);
      return Promise.resolve(a);
    };
    Object.defineProperty(window, 'ovrel', {
      value: Object.freeze({ invoke, settings: Object.freeze({ ...(bridge.settings ?? {}) }) }),
      enumerable: true,
    });
  } else {
    window.__bridgeReads = 0;
    Object.defineProperty(window, 'ovrel', {
      get() { window.__bridgeReads++; return undefined; },
      configurable: false,
    });
  }
}

export async function startHarness() {
  const server = await startStatic();
  const browser = await launchBrowser();
  const deadPort = `http://127.0.0.1:9`; // discard port: nothing answers there

  async function open({ api, explorer, coord, settings = {}, fragment = '', bridge = null,
    viewport = { width: 1000, height: 780 }, storage = null, beforeLoad = null } = {}) {
    const context = await browser.newContext(viewport);
    const page = await context.newPage();
    const blocked = [];
    const logged = [];
    await page.route('**/*', (route) => {
      const u = route.request().url();
      if (isLoopback(u)) return route.continue();
      blocked.push(u);
      return route.abort('blockedbyclient');
    });
    page.on('pageerror', (e) => logged.push(`pageerror: ${e.message}`));
    // Chromium reports every failed HTTP answer on the console; those are the
    // scenarios under test (blocked addresses are listed separately).
    page.on('console', (m) => {
      if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) logged.push(`console: ${m.text()}`);
    });
    const all = { API: api ?? deadPort, EXPLORER: explorer ?? deadPort, COORD: coord ?? deadPort,
      WEBSITE: deadPort, WEB_WALLET: deadPort, ...settings };
    // The desktop shell hands its settings over on the bridge object.
    const desk = bridge && { ...bridge,
      settings: { API: all.API, EXPLORER: all.EXPLORER, COORD: all.COORD, ...(bridge.settings ?? {}) } };
    await page.addInitScript(pageInit, { settings: all, bridge: desk });
    if (storage) {
      await page.addInitScript((items) => {
        if (sessionStorage.getItem('__seeded')) return;
        sessionStorage.setItem('__seeded', '1');
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
      }, storage);
    }
    if (beforeLoad) await beforeLoad(page);
    await page.goto(`${server.url}/index.html${fragment ? `#${fragment}` : ''}`);
    return {
      page,
      blocked,
      logged,
      // Everything that went wrong in the page, as text; [] for a clean run.
      problems: async () => [...logged, ...(await page.evaluate(() => window.__problems)), ...blocked.map((u) => `blocked: ${u}`)],
      nativeCalls: () => page.evaluate(() => window.__nativeCalls ?? []),
      bridgeReads: () => page.evaluate(() => window.__bridgeReads ?? 0),
      text: (id) => page.evaluate((i) => document.getElementById(i)?.textContent ?? null, id),
      close: () => context.close(),
    };
  }

  return {
    url: server.url,
    server,
    browser,
    open,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

// One browser and one fake explorer for a whole test file: registers the file's before/after
// hooks and returns where the tests find them (`ctx.h`, `ctx.ex`).
export function useHarness() {
  const ctx = { h: null, ex: null };
  before(async () => {
    ctx.h = await startHarness();
    ctx.ex = await startFakeExplorer();
  });
  after(async () => {
    await ctx.h?.close();
    await ctx.ex?.close();
    dropShots();
  });
  return ctx;
}

// Screenshots go where a person asked for them (OVREL_SHOTS, kept), or else into a folder of
// this run's own that is removed when the file's tests end: taking one still proves the screen
// renders at that size.
let shotDir = null;
export function shotsDir() {
  if (process.env.OVREL_SHOTS) {
    fsSync.mkdirSync(process.env.OVREL_SHOTS, { recursive: true });
    return process.env.OVREL_SHOTS;
  }
  shotDir ??= fsSync.mkdtempSync(path.join(os.tmpdir(), 'ovrel-shots-'));
  return shotDir;
}
function dropShots() {
  if (shotDir) fsSync.rmSync(shotDir, { recursive: true, force: true });
  shotDir = null;
}
process.on('exit', dropShots);

export async function screenshot(page, name) {
  const file = path.join(shotsDir(), `${name}.png`);
  await page.screenshot({ path: file, fullPage: false });
  return file;
}

/**
 * Polls `fn(arg)` in the page, as page.waitForFunction does, until it returns a truthy value,
 * and returns that value. A wait that times out says what it waited for (`what`) and the last
 * value it saw: `seen(arg)` evaluated in the page when given, else `fn`'s own last answer.
 */
export async function waitFor(page, what, fn, arg = null, { timeout = 30000, polling, seen } = {}) {
  try {
    const handle = await page.waitForFunction(fn, arg, { timeout, ...(polling ? { polling } : {}) });
    return handle.jsonValue().catch(() => true);
  } catch (e) {
    if (!(e instanceof errors.TimeoutError)) throw e;
    let last;
    try {
      last = JSON.stringify(await page.evaluate(seen ?? fn, arg));
    } catch (err) {
      last = `(could not be read: ${err.message.split('\n')[0]})`;
    }
    throw new Error(`timed out after ${timeout} ms waiting for ${what}; last seen: ${last}`);
  }
}
