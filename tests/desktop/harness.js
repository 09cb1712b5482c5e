// Drives the real application under the X server that `make test-desktop` starts (xvfb-run),
// through WebKitWebDriver. Each launch gets its own data folder, resource folder and settings,
// so tests never touch the user's files and never reach beyond 127.0.0.1.
// `binary` and `origin` let a benchmark drive another WebKitGTK program the same way.
//
//   const app = await launchApp({ env: { OVREL_API: fake.url } });
//   await app.invoke('stop_miner');              // → { value } or { rejected, type }
//   await app.eval('return document.title');     // any script, sync
//   await app.click('nav-wallet');               // steps in the page's own terms:
//   await app.waitForText('toast', 'Unlocked.');  //   text(id), click(id), shown(id),
//   assert.equal(await app.text('w-addr'), addr); //   waitForText(id, text or RegExp), toast()
//   await app.screenshot(shotFile('x.png'));      // kept only where OVREL_SCREENSHOTS says
//   await app.close();                           // closes the window like a user would
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, mkdirSync, writeFileSync, chmodSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const BINARY = process.env.OVREL_BINARY || new URL('../../build/ovrel-desktop', import.meta.url).pathname;

export function log(step) {
  process.stderr.write(`  · ${step}\n`);
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on('error', reject);
  });
}

// A throwaway folder pair: data (XDG_DATA_HOME) and resources (with bin/ for fake programs).
export function makeFolders() {
  const base = mkdtempSync(join(tmpdir(), 'ovrel-desktop-'));
  const dataHome = join(base, 'data');
  const resources = join(base, 'res');
  mkdirSync(join(resources, 'bin'), { recursive: true });
  mkdirSync(dataHome, { recursive: true });
  return {
    base, dataHome, resources,
    appData: join(dataHome, 'org.ovrel.desktop'),
    install(name, script) {
      const p = join(resources, 'bin', name);
      writeFileSync(p, script);
      chmodSync(p, 0o755);
      return p;
    },
    remove() { rmSync(base, { recursive: true, force: true }); },
  };
}

// Where a screenshot goes: the folder a person named in OVREL_SCREENSHOTS (kept), or else one
// of this test file's own, removed when its process ends.
let shotDir = null;
export function shotFile(name) {
  if (process.env.OVREL_SCREENSHOTS) {
    mkdirSync(process.env.OVREL_SCREENSHOTS, { recursive: true });
    return join(process.env.OVREL_SCREENSHOTS, name);
  }
  if (shotDir === null) {
    shotDir = mkdtempSync(join(tmpdir(), 'ovrel-desktop-shots-'));
    process.on('exit', () => rmSync(shotDir, { recursive: true, force: true }));
  }
  return join(shotDir, name);
}

// The one way a test gets its folders: `useFolders()` at the top of a file gives folders that
// last for all its tests, `useFolders(t)` inside a test folders for that test alone. Either
// way they are removed once no test needs them: a test's when it has ended (whatever its
// outcome), a file's when its process ends, after every hook of the file has closed its apps.
const fileFolders = [];
process.on('exit', () => { for (const f of fileFolders.splice(0)) f.remove(); });
export function useFolders(t = null) {
  const folders = makeFolders();
  if (t) t.after(() => folders.remove());
  else fileFolders.push(folders);
  return folders;
}

class WebDriver {
  constructor(port) { this.base = `http://127.0.0.1:${port}`; }
  async req(method, path, body, timeoutMs = 60000) {
    const res = await fetch(this.base + path, {
      method,
      headers: body ? { 'content-type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    const json = await res.json();
    if (!res.ok || (json.value && json.value.error)) {
      const v = json.value || {};
      throw new Error(`WebDriver ${method} ${path}: ${v.error || res.status}: ${v.message || ''}`);
    }
    return json.value;
  }
}

async function waitForDriver(wd, proc) {
  for (let i = 0; i < 200; i++) {
    if (proc.exitCode !== null) throw new Error('WebKitWebDriver exited');
    try { await wd.req('GET', '/status'); return; } catch { await sleep(50); }
  }
  throw new Error('WebKitWebDriver did not come up');
}

// A busy machine occasionally loses a session start inside WebKitWebDriver; one more try tells
// that apart from an app that cannot start at all, which fails both times with its log.
// A launch given no folders makes its own and removes them when the app is closed.
export async function launchApp(options = {}) {
  const own = !options.folders;
  const opts = { ...options, folders: options.folders || makeFolders() };
  let app;
  try {
    app = await launchOnce(opts);
  } catch (e) {
    log(`launch failed, trying once more: ${e.message}`);
    try {
      app = await launchOnce(opts);
    } catch (again) {
      if (own) opts.folders.remove();
      throw again;
    }
  }
  if (own) {
    const close = app.close;
    app.close = async () => {
      await close();
      // The app lets go of its data folder only once its last thread has ended.
      await eventually(() => dataFolderFree(opts.folders), { timeout: 5000 });
      opts.folders.remove();
    };
  }
  return app;
}

async function launchOnce({ folders, env = {}, args = [], binary = BINARY, origin = 'ovrel://app/' }) {
  // What runs on these folders already (a node an earlier, killed app left) is not this launch's
  // to clean up if it fails.
  const before = new Set(await pidsOfLaunch(folders));
  const port = await freePort();
  const childEnv = {
    ...process.env,
    XDG_DATA_HOME: folders.dataHome,
    OVREL_RESOURCE_DIR: folders.resources,
    // Anything outside must be a local fake; an unset address points nowhere reachable.
    OVREL_API: 'http://127.0.0.1:9/',
    OVREL_EXPLORER: 'http://127.0.0.1:9/',
    OVREL_COORD: 'http://127.0.0.1:9/',
    OVREL_PUBLIC_IP_URL: 'http://127.0.0.1:9/',
    // Never the test machine's own graphics cards: a test that wants sensors brings fakes.
    OVREL_HWMON_DIR: join(folders.base, 'no-cards'),
    OVREL_NVIDIA_SMI: join(folders.base, 'no-tool'),
    ...env,
  };
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: childEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let driverErr = '';
  driver.stderr.on('data', (d) => { driverErr += d; });
  const wd = new WebDriver(port);
  await waitForDriver(wd, driver);
  let session;
  const requestedAt = Date.now();
  try {
    session = await wd.req('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } } },
    }, 30000);
  } catch (e) {
    await abandonLaunch(folders, before);
    throw new Error(`the app did not start under WebKitWebDriver: ${e.message}\n${driverErr.slice(-2000)}`);
  }
  const sid = session.sessionId;
  const app = {
    folders,
    driver,
    requestedAt, // when the session was asked for, i.e. when the program was about to be spawned
    get driverLog() { return driverErr; },
    wd,
    sid,
    async eval(script, ...scriptArgs) {
      return wd.req('POST', `/session/${sid}/execute/sync`, { script, args: scriptArgs });
    },
    // Runs `body` as an async function in the page and returns its value; a rejection comes
    // back as { rejected } so tests can assert on the exact text.
    async run(body, ...scriptArgs) {
      const script = `const done = arguments[arguments.length - 1];
        (async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1))
          .then((value) => done({ value }), (error) => done({ rejected: typeof error === 'string' ? error : String(error && error.message || error), type: typeof error }));`;
      return wd.req('POST', `/session/${sid}/execute/async`, { script, args: scriptArgs });
    },
    async invoke(name, invokeArgs) {
      return app.run('return await window.ovrel.invoke(a[0], a[1]);', name, invokeArgs);
    },
    async waitFor(body, { timeout = 15000, interval = 100, args = [] } = {}) {
      const end = Date.now() + timeout;
      let last;
      while (Date.now() < end) {
        last = await app.eval(body, ...args);
        if (last) return last;
        await sleep(interval);
      }
      throw new Error(`timed out waiting for: ${body} ${JSON.stringify(args)} (last: ${JSON.stringify(last)})`);
    },
    async text(id) {
      return app.eval('return document.getElementById(arguments[0]).textContent', id);
    },
    async click(id) {
      return app.eval('document.getElementById(arguments[0]).click()', id);
    },
    async shown(id) {
      return app.eval('return !document.getElementById(arguments[0]).hidden', id);
    },
    // Waits until the element's text is `want` exactly, or matches it when it is a RegExp.
    async waitForText(id, want, options = {}) {
      const pattern = want instanceof RegExp ? [want.source, want.flags] : null;
      return app.waitFor(`const t = document.getElementById(arguments[0]).textContent;
        return arguments[2] ? new RegExp(arguments[2][0], arguments[2][1]).test(t) : t === arguments[1];`,
      { ...options, args: [id, pattern ? null : want, pattern] });
    },
    async toast() {
      return app.text('toast');
    },
    async ready() {
      return app.waitFor(`return document.readyState === 'complete' && location.href.startsWith(${JSON.stringify(origin)})`);
    },
    async rect() { return wd.req('GET', `/session/${sid}/window/rect`); },
    async setRect(r) { return wd.req('POST', `/session/${sid}/window/rect`, r); },
    async screenshot(path) {
      const b64 = await wd.req('GET', `/session/${sid}/screenshot`);
      writeFileSync(path, Buffer.from(b64, 'base64'));
      return path;
    },
    // Closes the window as a user would; the app's clean-up runs and the program ends.
    async close() {
      try { await wd.req('DELETE', `/session/${sid}/window`); } catch { /* the session ends with the window */ }
      try { await wd.req('DELETE', `/session/${sid}`); } catch { /* already gone */ }
      await endDriver(driver);
    },
  };
  try {
    await app.ready();
  } catch (e) {
    await abandonLaunch(folders, before);
    throw e;
  }
  return app;
}

// Ends a WebKitWebDriver and waits until it has. A driver ended by a signal has no exit code, only
// a signal code: waiting for an 'exit' that has already been told would never end.
export async function endDriver(driver) {
  const ended = () => driver.exitCode !== null || driver.signalCode !== null;
  if (ended()) return;
  driver.kill('SIGTERM');
  await new Promise((r) => (ended() ? r() : driver.once('exit', r)));
}

// A launch that failed halfway leaves nothing behind to hold ports, files or the next try:
// the driver, the app, WebKit's helpers and whatever the app started all carry the folders.
async function abandonLaunch(folders, before) {
  const ours = async () => (await pidsOfLaunch(folders)).filter((pid) => !before.has(pid));
  for (const pid of await ours()) {
    try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
  // The app holds its data folder until it has really ended; a retry that came sooner would be
  // turned away as a second launch on the same folder.
  await eventually(async () => (await ours()).length === 0 && dataFolderFree(folders), { timeout: 5000 });
}

// Whether no app holds the folders' data folder. The kernel drops the app's lock only once its
// last thread has gone, which can be well after its main thread shows as ended.
export function dataFolderFree(folders) {
  const lock = join(folders.dataHome, 'org.ovrel.desktop', 'instance.lock');
  if (!existsSync(lock)) return true;
  return spawnSync('flock', ['--nonblock', '--shared', lock, 'true']).status === 0;
}

// Process ids of running programs whose command line contains `needle`.
export async function pidsOf(needle) {
  const { readdirSync, readFileSync } = await import('node:fs');
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const cmd = readFileSync(`/proc/${d}/cmdline`, 'utf8').replaceAll('\0', ' ');
      const state = readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1]?.[0];
      if (cmd.includes(needle) && state !== 'Z') out.push(Number(d));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

// Process ids of running programs started for this folder pair: the app, WebKit's helper
// processes and every child inherit its XDG_DATA_HOME.
export async function pidsOfLaunch(folders) {
  const { readdirSync, readFileSync } = await import('node:fs');
  const needle = `XDG_DATA_HOME=${folders.dataHome}`;
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const env = readFileSync(`/proc/${d}/environ`, 'utf8').split('\0');
      const state = readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1]?.[0];
      if (env.includes(needle) && state !== 'Z' && Number(d) !== process.pid) out.push(Number(d));
    } catch { /* gone meanwhile, or not ours to read */ }
  }
  return out;
}

/**
 * Polls `pred` (on this side, not in the page) until it gives a truthy value, and returns it. A
 * wait that times out names `what` and the last value seen: `seen()` when given, else `pred`'s
 * own last answer.
 */
export async function waitUntil(what, pred, { timeout = 30000, interval = 100, seen = null } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await pred();
    if (last) return last;
    if (Date.now() > end) break;
    await sleep(interval);
  }
  let shown;
  try {
    shown = seen ? await seen() : last;
  } catch (e) {
    shown = `(could not be read: ${e.message})`;
  }
  throw new Error(`timed out after ${timeout} ms waiting for ${what}; last seen: ${
    JSON.stringify(shown, (k, v) => (typeof v === 'bigint' ? `${v}n` : v))}`);
}

export async function eventually(pred, { timeout = 10000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await pred()) return true;
    await sleep(interval);
  }
  return pred();
}

// Switches the AI worker on in the Earn tab of `app`, with the model runner at `runnerUrl` (the
// local test network's), and waits until it reports contributing; `timeout` is that last wait's.
export async function switchOnEarn(app, runnerUrl, { timeout = 60000 } = {}) {
  await app.click('nav-earn');
  await app.eval(`const el = document.getElementById('earn-base'); el.value = arguments[0];
    el.dispatchEvent(new Event('change'));`, runnerUrl);
  await app.waitForText('earn-model', 'devnet-tiny', { timeout: 30000 });
  await app.eval(`const box = document.getElementById('earn-toggle'); box.checked = true;
    box.dispatchEvent(new Event('change'));`);
  await app.waitForText('earn-state', /^(Contributing|Answering|Answer submitted)/, { timeout });
}
