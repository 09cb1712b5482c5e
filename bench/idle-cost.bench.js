// What the app itself costs while everything runs: the app against the local test network with
// the node, the solo miner, the ASIC bridge with two rigs, a pool engine, the AI worker and a
// phrase wallet open, beside the bare WebKitGTK window (bench/bare-webview). For each minute:
// CPU seconds of each process (the program, WebKit's web process and network process, found by
// parent pid), wakeups (context switches summed over their threads), and the explorer requests
// the app made (counted by a loopback proxy in front of the test network's explorer). First with
// the window shown, then with both windows unmapped. Medians per phase and the ratios.
//
//   node bench/idle-cost.bench.js              (IDLE_MINUTES=10 per phase by default)
//   IDLE_MINUTES=1 SETTLE_S=30 node bench/idle-cost.bench.js
//   IDLE_BINARY=build/other/ovrel-desktop ...  (another build of the app, for a before/after)
//
// Needs a build (make build), xvfb-run, WebKitWebDriver and xdotool; starts its own X server when
// DISPLAY is unset. The stand-in node and bridge listen on fixed ports: run it inside a private
// network namespace (unshare -n). Every address is on 127.0.0.1. Never a test.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, symlinkSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, launchApp, switchOnEarn, useFolders } from '../tests/desktop/harness.js';
import { DEVNET, STANDINS, startDevnet } from '../tests/fixtures/devnet/start-devnet.js';

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, fileURLToPath(import.meta.url)],
    { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

const ROOT = fileURLToPath(new URL('../', import.meta.url));
const MINUTES = Number(process.env.IDLE_MINUTES || 10);
const SETTLE_S = Number(process.env.SETTLE_S || 60);
const APP = process.env.IDLE_BINARY ? resolve(process.env.IDLE_BINARY) : BINARY;
const BARE_SRC = join(ROOT, 'bench', 'bare-webview');
const BARE_BUILD = join(ROOT, 'build', 'bench-bare-webview');
const PHRASE = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const PW = 'idle-cost-bench-1';
const TICK = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim() || 100);
const started = [];

const say = (t) => process.stderr.write(`  · ${t}\n`);

function buildBare() {
  for (const args of [['-S', BARE_SRC, '-B', BARE_BUILD, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], ['--build', BARE_BUILD]]) {
    const r = spawnSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`cmake ${args.join(' ')} failed`);
  }
  return join(BARE_BUILD, 'bare-webview');
}

function readOr(path, fallback = '') {
  try { return readFileSync(path, 'utf8'); } catch { return fallback; }
}

const statFields = (pid) => {
  const s = readOr(`/proc/${pid}/stat`);
  return s ? s.slice(s.lastIndexOf(')') + 2).split(' ') : null;
};
const comm = (pid) => readOr(`/proc/${pid}/comm`, '?').trim();

function children(pid) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    const f = statFields(d);
    if (f && Number(f[1]) === pid) out.push(Number(d));
  }
  return out;
}

// The program WebKitWebDriver started, and WebKit's helpers, each by its parent.
function processesOf(driverPid, name) {
  const program = children(driverPid).find((p) => comm(p) === name.slice(0, 15));
  if (!program) throw new Error(`${name} is not running under its driver`);
  const kids = children(program);
  const web = kids.find((p) => comm(p).startsWith('WebKitWebProces'));
  const network = kids.find((p) => comm(p).startsWith('WebKitNetworkPr'));
  return { program, web, network };
}

// CPU time (s, user and system, of every thread that ever ran) and the context switches of each
// live thread by its id: a thread that ended between two readings takes its count with it.
function reading(pid) {
  const f = pid ? statFields(pid) : null;
  if (!f) return null;
  const cpu = (Number(f[11]) + Number(f[12])) / TICK;
  const threads = new Map();
  for (const t of readdirSync(`/proc/${pid}/task`, { throwIfNoEntry: false }) ?? []) {
    const st = readOr(`/proc/${pid}/task/${t}/status`);
    const v = /^voluntary_ctxt_switches:\s+(\d+)/m.exec(st);
    const n = /^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(st);
    if (v) threads.set(t, Number(v[1]) + Number(n?.[1] ?? 0));
  }
  return { cpu, threads };
}

// Wakeups between two readings: of the threads alive at the second, what each added since the
// first (all of it for a thread started meanwhile).
function wakeupsBetween(a, b) {
  let sum = 0;
  for (const [t, n] of b.threads) sum += n - (a.threads.get(t) ?? 0);
  return sum;
}

// ---- the test network, with the explorer behind a counting proxy ----

function kindOf(path) {
  if (/^\/addresses\/[^/]+\/balance/.test(path)) return 'balance';
  if (/^\/addresses\/[^/]+\/full-transactions/.test(path)) return 'history';
  if (/^\/addresses\/[^/]+\/utxos/.test(path)) return 'coins';
  if (path.startsWith('/info/')) return 'network';
  return 'other';
}

function countingProxy(target) {
  const to = new URL(target);
  const counts = { total: 0, balance: 0, history: 0, coins: 0, network: 0, other: 0 };
  const srv = createServer((req, res) => {
    counts.total++;
    counts[kindOf(req.url)]++;
    const up = request({ host: to.hostname, port: to.port, path: req.url, method: req.method, headers: req.headers },
      (r) => { res.writeHead(r.statusCode, r.headers); r.pipe(res); });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
  });
  return new Promise((ok) => srv.listen(0, '127.0.0.1', () => ok({
    url: `http://127.0.0.1:${srv.address().port}`, counts, close: () => srv.close(),
  })));
}

// ---- switching everything on, as a user would ----

async function step(what, fn) {
  try {
    await fn();
    say(`on: ${what}`);
  } catch (e) {
    say(`NOT on: ${what}: ${e.message.split('\n')[0]}`);
  }
}

async function startOk(app, name, args) {
  const r = await app.invoke(name, args);
  if (r.value !== 'started' && r.value !== 'running') throw new Error(JSON.stringify(r));
}

async function switchEverythingOn(app, urls) {
  let address = '';
  await step('node', () => startOk(app, 'start_node', { archival: false }));
  await step('phrase wallet', async () => {
    await app.click('nav-wallet');
    await app.waitFor("return !document.getElementById('w-setup').hidden", { timeout: 30000 });
    await app.eval(`document.getElementById('w-show-import').click();
      document.getElementById('w-impkey').value = arguments[0];
      document.getElementById('w-imppass').value = arguments[1];
      document.getElementById('w-import-btn').click();`, PHRASE, PW);
    await app.waitFor("return /^ovrel:/.test(document.getElementById('w-addr').textContent)", { timeout: 180000 });
    address = await app.text('w-addr');
  });
  await step('solo miner', () => startOk(app, 'start_solo_miner', { address }));
  await step('stratum bridge', () => startOk(app, 'start_stratum', {}));
  await step('two rigs', async () => {
    await sleep(1000);
    for (const name of ['rig1', 'rig2']) {
      started.push(spawn(join(STANDINS, 'ovrel-rig'), ['--worker', `${address}.${name}`, '--stratum', '127.0.0.1:5555',
        '--ghs', '0.5'], { stdio: 'ignore' }));
    }
  });
  await step('pool engine', () => startOk(app, 'start_pool_miner', { engine: join(STANDINS, 'ovrel-pool-engine'),
    args: ['--algo', 'OVREL', '--pool', 'stratum+tcp://127.0.0.1:5555', '--user', `${address}.pool`] }));
  await step('AI worker', async () => {
    await switchOnEarn(app, urls.runner, { timeout: 60000 });
  });
  // The mining tab is where a user watches it all, with its chart and figures.
  await app.click('nav-mining');
  return address;
}

// ---- windows ----

function windowsOf(pid) {
  const r = spawnSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' });
  return r.stdout.split('\n').filter(Boolean);
}

// Unmapped from outside, as a window manager does when it minimises without a dock.
function hide(pid) {
  const wins = windowsOf(pid);
  for (const w of wins) spawnSync('xdotool', ['windowminimize', w]);
  for (const w of windowsOf(pid)) spawnSync('xdotool', ['windowunmap', w]);
  return wins.length;
}

// ---- measuring ----

const PROCS = ['program', 'web', 'network'];

function readAll(who) {
  return Object.fromEntries(PROCS.map((k) => [k, reading(who.pids[k])]));
}

async function measurePhase(name, contenders, proxy) {
  say(`${name}: ${MINUTES} min`);
  const minutes = [];
  let before = contenders.map(readAll);
  let reqBefore = { ...proxy.counts };
  const stepMs = Math.min(60000, MINUTES * 60000);
  const end = Date.now() + MINUTES * 60000;
  while (Date.now() < end - 500) {
    const t0 = Date.now();
    await sleep(Math.min(stepMs, end - Date.now()));
    const scale = 60000 / (Date.now() - t0);
    const now = contenders.map(readAll);
    const row = { requests: {} };
    contenders.forEach((c, i) => {
      row[c.name] = Object.fromEntries(PROCS.map((k) => {
        const a = before[i][k];
        const b = now[i][k];
        return [k, a && b ? { cpu: (b.cpu - a.cpu) * scale, wakeups: wakeupsBetween(a, b) * scale } : null];
      }));
    });
    for (const k of Object.keys(proxy.counts)) row.requests[k] = (proxy.counts[k] - reqBefore[k]) * scale;
    minutes.push(row);
    say(`${name} minute ${minutes.length}: app ${fmtCpu(sumCpu(row.app))} s CPU, bare ${fmtCpu(sumCpu(row.bare))} s, ` +
      `${row.requests.total.toFixed(0)} explorer requests`);
    before = now;
    reqBefore = { ...proxy.counts };
  }
  return minutes;
}

const sumCpu = (r) => PROCS.reduce((s, k) => s + (r[k]?.cpu ?? 0), 0);
const sumWake = (r) => PROCS.reduce((s, k) => s + (r[k]?.wakeups ?? 0), 0);
const fmtCpu = (x) => x.toFixed(3);
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(1)}×` : '-');

function table(name, minutes, visibility) {
  const m = (f) => median(minutes.map(f));
  const total = (f) => minutes.reduce((t, r) => t + (f(r) ?? 0), 0);
  const lines = [`\n${name} (${minutes.length} min; the page says ${visibility}); medians of the minutes`,
    'process            app CPU s/min  bare CPU s/min  ratio   app wakeups/min  bare wakeups/min  ratio'];
  for (const k of [...PROCS, 'all']) {
    const ac = k === 'all' ? m((r) => sumCpu(r.app)) : m((r) => r.app[k]?.cpu);
    const bc = k === 'all' ? m((r) => sumCpu(r.bare)) : m((r) => r.bare[k]?.cpu);
    const aw = k === 'all' ? m((r) => sumWake(r.app)) : m((r) => r.app[k]?.wakeups);
    const bw = k === 'all' ? m((r) => sumWake(r.bare)) : m((r) => r.bare[k]?.wakeups);
    lines.push(`${k.padEnd(18)} ${fmtCpu(ac).padStart(13)}  ${fmtCpu(bc).padStart(14)}  ${ratio(ac, bc).padStart(6)}  ` +
      `${aw.toFixed(0).padStart(15)}  ${bw.toFixed(0).padStart(16)}  ${ratio(aw, bw).padStart(6)}`);
  }
  const all = m((r) => sumCpu(r.app));
  lines.push(`app, all three processes: ${(all / 60 * 100).toFixed(2)} % of one core (goal ≤ ${name === 'shown' ? 2 : 1} %); ` +
    `the program / bare program over the whole phase (a minute of the bare one is often below the ` +
    `kernel's tick): ${ratio(total((r) => r.app.program?.cpu), total((r) => r.bare.program?.cpu))} (goal ≤ 2×)`);
  const req = (k) => m((r) => r.requests[k]).toFixed(0);
  lines.push(`explorer requests/min: ${req('total')} (balance ${req('balance')}, history ${req('history')}, ` +
    `coins ${req('coins')}, network ${req('network')}, other ${req('other')}); ` +
    `most in one minute: ${Math.max(...minutes.map((r) => r.requests.total)).toFixed(0)}`);
  return lines.join('\n');
}

async function main() {
  if (!existsSync(APP)) throw new Error(`${APP} is missing: make build`);
  for (const f of [DEVNET, ...['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum', 'ovrel-rig', 'ovrel-pool-engine'].map((n) => join(STANDINS, n))]) {
    if (!existsSync(f)) throw new Error(`${f} is missing: make build`);
  }
  const bareBinary = buildBare();
  const [fundAddr] = spawnSync(process.execPath, [join(ROOT, 'scripts/devnet-accounts.mjs'), '1'], { encoding: 'utf8' })
    .stdout.trim().split('\n');
  // The app's folders and the chain's ledger, removed as the process ends, however it ends.
  const folders = useFolders();
  const urls = await startDevnet({
    dataDir: join(folders.base, 'chain'), blockMs: 1000, funds: [[fundAddr, 100000000000n]], stderr: 'ignore',
    onSpawn: (p) => started.push(p),
  });
  const proxy = await countingProxy(urls.explorer);
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  const env = {
    OVREL_API: proxy.url,
    OVREL_EXPLORER: proxy.url,
    OVREL_COORD: urls.coordinator,
    OVREL_PUBLIC_IP_URL: `${urls.explorer}/devnet/ip`,
    OVREL_DEVNET_URL: urls.explorer,
  };
  console.log(`idle cost: ${APP}, ${MINUTES} min shown and ${MINUTES} min hidden after ${SETTLE_S} s; load ${readOr('/proc/loadavg').trim()}`);
  let app;
  let bare;
  try {
    app = await launchApp({ folders, env, binary: APP });
    const address = await switchEverythingOn(app, urls);
    say(`mining to ${address}`);
    bare = await launchApp({ binary: bareBinary, origin: 'bare://page/' });
    const contenders = [
      { name: 'app', pids: processesOf(app.driver.pid, basename(APP)) },
      { name: 'bare', pids: processesOf(bare.driver.pid, 'bare-webview') },
    ];
    for (const c of contenders) say(`${c.name}: ${PROCS.map((k) => `${k} ${c.pids[k] ?? '-'}`).join(', ')}`);
    await sleep(SETTLE_S * 1000);
    const vis = async () => app.eval('return document.visibilityState').catch(() => '?');
    const shownVis = await vis();
    const shown = await measurePhase('shown', contenders, proxy);
    const hidden = contenders.reduce((n, c) => n + hide(c.pids.program), 0);
    say(`unmapped ${hidden} windows`);
    await sleep(2000);
    const hiddenVis = await vis();
    const gone = await measurePhase('hidden', contenders, proxy);
    console.log(table('shown', shown, shownVis));
    console.log(table('hidden', gone, hiddenVis));
    console.log(`\nload at the end ${readOr('/proc/loadavg').trim()}`);
  } finally {
    if (bare) await bare.close().catch(() => {});
    if (app) {
      await app.eval(`const box = document.getElementById('earn-toggle'); if (box && box.checked) { box.checked = false;
        box.dispatchEvent(new Event('change')); }`).catch(() => {});
      for (const c of ['stop_pool_miner', 'stop_stratum', 'stop_miner', 'stop_node']) await app.invoke(c).catch(() => {});
      await app.close().catch(() => {});
    }
    for (const p of started) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    proxy.close();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(`idle-cost: ${e.stack || e}`);
  for (const p of started) { try { p.kill('SIGKILL'); } catch { /* gone */ } }
  process.exit(2);
});
