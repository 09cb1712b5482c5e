// What the app itself costs while everything runs: the app against the local test network with
// the node, the solo miner, the ASIC bridge with two rigs, a pool engine, the AI worker and a
// phrase wallet open, beside the bare WebKitGTK window (bench/bare-webview). For each minute:
// CPU seconds of each process (the program, WebKit's web process and network process, found by
// parent pid), wakeups (context switches summed over their threads), and the explorer requests
// the app made (counted by a loopback proxy in front of the test network's explorer). First with
// the window shown, then with the windows unmapped. Medians per phase and the ratios. Beside
// them a third window, the floor: the bare one doing only what the app's own poll schedules ask
// of any window (two bridge round trips every 4 s, a task request every 1.5 s).
// IDLE_SCENE=wallet opens a phrase wallet on the dashboard and switches nothing else on.
//
//   node bench/idle-cost.bench.js              (IDLE_MINUTES=10 per phase by default)
//   IDLE_MINUTES=1 SETTLE_S=30 node bench/idle-cost.bench.js
//   IDLE_BINARY=build/other/ovrel-desktop ...  (another build of the app, for a before/after)
//
// Needs a build (make build), xvfb-run, WebKitWebDriver and xdotool; starts its own X server when
// DISPLAY is unset. The stand-in node and bridge listen on fixed ports: run it inside a private
// network namespace (unshare -n). Every address is on 127.0.0.1. Never a test.
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, launchApp } from '../tests/desktop/harness.js';
import { processesOf, readOr, say, startEverything, statFields, underXvfb } from './everything-on.js';

underXvfb(import.meta.url);

const ROOT = fileURLToPath(new URL('../', import.meta.url));
const MINUTES = Number(process.env.IDLE_MINUTES || 10);
const SETTLE_S = Number(process.env.SETTLE_S || 60);
const APP = process.env.IDLE_BINARY ? resolve(process.env.IDLE_BINARY) : BINARY;
const SCENE = process.env.IDLE_SCENE === 'wallet' ? 'wallet' : 'everything';
const BARE_SRC = join(ROOT, 'bench', 'bare-webview');
const BARE_BUILD = join(ROOT, 'build', 'bench-bare-webview');
const TICK = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim() || 100);

function buildBare() {
  for (const args of [['-S', BARE_SRC, '-B', BARE_BUILD, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], ['--build', BARE_BUILD]]) {
    const r = spawnSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`cmake ${args.join(' ')} failed`);
  }
  return join(BARE_BUILD, 'bare-webview');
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
  let bytesBefore = { ...proxy.bytes };
  const stepMs = Math.min(60000, MINUTES * 60000);
  const end = Date.now() + MINUTES * 60000;
  while (Date.now() < end - 500) {
    const t0 = Date.now();
    await sleep(Math.min(stepMs, end - Date.now()));
    const scale = 60000 / (Date.now() - t0);
    const now = contenders.map(readAll);
    const row = { requests: {}, bytes: {} };
    contenders.forEach((c, i) => {
      row[c.name] = Object.fromEntries(PROCS.map((k) => {
        const a = before[i][k];
        const b = now[i][k];
        return [k, a && b ? { cpu: (b.cpu - a.cpu) * scale, wakeups: wakeupsBetween(a, b) * scale } : null];
      }));
    });
    for (const k of Object.keys(proxy.counts)) row.requests[k] = (proxy.counts[k] - reqBefore[k]) * scale;
    for (const k of Object.keys(proxy.bytes)) row.bytes[k] = (proxy.bytes[k] - bytesBefore[k]) * scale;
    minutes.push(row);
    say(`${name} minute ${minutes.length}: app ${fmtCpu(sumCpu(row.app))} s CPU, bare ${fmtCpu(sumCpu(row.bare))} s, ` +
      `floor ${fmtCpu(sumCpu(row.floor))} s, ` +
      `${row.requests.total.toFixed(0)} explorer requests, ${kib(row.bytes.total)} KiB`);
    before = now;
    reqBefore = { ...proxy.counts };
    bytesBefore = { ...proxy.bytes };
  }
  return minutes;
}

const sumCpu = (r) => PROCS.reduce((s, k) => s + (r[k]?.cpu ?? 0), 0);
const sumWake = (r) => PROCS.reduce((s, k) => s + (r[k]?.wakeups ?? 0), 0);
const fmtCpu = (x) => x.toFixed(3);
const kib = (b) => (b / 1024).toFixed(0);
const median = (xs) => {
  const s = xs.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (s.length === 0) return NaN;
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(1)}×` : '-');

function table(name, minutes, visibility) {
  const m = (f) => median(minutes.map(f));
  const total = (f) => minutes.reduce((t, r) => t + (f(r) ?? 0), 0);
  const cpu = (who, k) => (k === 'all' ? m((r) => sumCpu(r[who])) : m((r) => r[who][k]?.cpu));
  const wake = (who, k) => (k === 'all' ? m((r) => sumWake(r[who])) : m((r) => r[who][k]?.wakeups));
  const lines = [`\n${name} (${minutes.length} min; the page says ${visibility}); medians of the minutes`,
    'CPU s/min          app    bare   floor   app/bare  app/floor    wakeups/min    app    bare   floor'];
  for (const k of [...PROCS, 'all']) {
    const [ac, bc, fc] = ['app', 'bare', 'floor'].map((w) => cpu(w, k));
    const [aw, bw, fw] = ['app', 'bare', 'floor'].map((w) => wake(w, k));
    lines.push(`${k.padEnd(14)} ${fmtCpu(ac).padStart(7)} ${fmtCpu(bc).padStart(7)} ${fmtCpu(fc).padStart(7)} ` +
      `${ratio(ac, bc).padStart(10)} ${ratio(ac, fc).padStart(10)}    ${''.padEnd(11)} ${aw.toFixed(0).padStart(6)} ` +
      `${bw.toFixed(0).padStart(7)} ${fw.toFixed(0).padStart(7)}`);
  }
  const all = m((r) => sumCpu(r.app));
  const program = (who) => total((r) => r[who].program?.cpu);
  lines.push(`app, all three processes: ${(all / 60 * 100).toFixed(2)} % of one core (goal ≤ ${name === 'shown' ? 2 : 1} %); ` +
    `the program over the whole phase (a minute of the bare one is often below the kernel's tick): ` +
    `${ratio(program('app'), program('bare'))} the bare one's (goal ≤ 2×), ${ratio(program('app'), program('floor'))} the floor's`);
  const req = (k) => m((r) => r.requests[k]).toFixed(0);
  lines.push(`explorer requests/min: ${req('total')} (balance ${req('balance')}, history ${req('history')}, ` +
    `coins ${req('coins')}, network ${req('network')}, other ${req('other')}); ` +
    `most in one minute: ${Math.max(...minutes.map((r) => r.requests.total)).toFixed(0)}`);
  const kb = (k) => kib(m((r) => r.bytes[k]));
  lines.push(`explorer answers KiB/min: ${kb('total')} (balance ${kb('balance')}, history ${kb('history')}, ` +
    `coins ${kb('coins')}, network ${kb('network')}, other ${kb('other')}); ` +
    `most in one minute: ${kib(Math.max(...minutes.map((r) => r.bytes.total)))}`);
  return lines.join('\n');
}

async function main() {
  const bareBinary = buildBare();
  console.log(`idle cost (${SCENE}): ${APP}, ${MINUTES} min shown and ${MINUTES} min hidden after ${SETTLE_S} s; ` +
    `load ${readOr('/proc/loadavg').trim()}`);
  const on = await startEverything(APP, { scene: SCENE });
  const { app, proxy } = on;
  const others = [];
  try {
    say(`mining to ${on.address}`);
    const bare = await launchApp({ binary: bareBinary, origin: 'bare://page/' });
    others.push(bare);
    // The floor asks the test network's coordinator for a task as often as the AI worker does.
    const floorArgs = SCENE === 'everything' ? [`--floor=${on.urls.coordinator}/v1/worker/next`] : ['--floor'];
    const floor = await launchApp({ binary: bareBinary, origin: 'bare://page/', args: floorArgs });
    others.push(floor);
    const contenders = [
      { name: 'app', pids: processesOf(app.driver.pid, basename(APP)) },
      { name: 'bare', pids: processesOf(bare.driver.pid, 'bare-webview') },
      { name: 'floor', pids: processesOf(floor.driver.pid, 'bare-webview') },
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
    for (const o of others) await o.close().catch(() => {});
    await on.stop();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(`idle-cost: ${e.stack || e}`);
  process.exit(2);
});
