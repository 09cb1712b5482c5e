// Launch to the page's DOMContentLoaded: the app side by side with a bare WebKitGTK window
// (bench/bare-webview: one page from a GResource through a custom scheme), both started by
// WebKitWebDriver, launches alternated after one warm-up of each, medians and their ratio; and the
// peak resident memory of each program with its WebKit helper processes.
// Run: make bench (or: node bench/startup.bench.js; RUNS=6 launches of each by default)
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { BINARY, launchApp, makeFolders } from '../tests/desktop/harness.js';

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, fileURLToPath(import.meta.url)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

const RUNS = Number(process.env.RUNS || 6);
const TARGET = 1.2;
const BARE_SRC = fileURLToPath(new URL('./bare-webview', import.meta.url));
const BARE_BUILD = fileURLToPath(new URL('../build/bench-bare-webview', import.meta.url));

function buildBare() {
  for (const args of [['-S', BARE_SRC, '-B', BARE_BUILD, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], ['--build', BARE_BUILD]]) {
    const r = spawnSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`cmake ${args.join(' ')} failed`);
  }
  return `${BARE_BUILD}/bare-webview`;
}

function peakKiB(pid) {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] || 0);
  } catch {
    return 0;
  }
}

function comm(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; }
}

function processTree(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [p, pp] of parent) if (pp === out[i]) out.push(p);
  return out;
}

// The program WebKitWebDriver started for this launch: a child of the driver.
function programPid(driverPid, name) {
  return processTree(driverPid).find((p) => comm(p) === name.slice(0, 15));
}

async function launchOnce(who) {
  const folders = makeFolders();
  const app = await launchApp({ folders, binary: who.binary, origin: who.origin });
  try {
    const dcl = await app.eval(`const n = performance.getEntriesByType('navigation')[0];
      return performance.timeOrigin + n.domContentLoadedEventEnd;`);
    // Let the page settle (first refresh, fonts) before reading the high-water marks.
    await new Promise((r) => setTimeout(r, 1500));
    const pid = programPid(app.driver.pid, who.name);
    const kib = pid ? processTree(pid).reduce((sum, p) => sum + peakKiB(p), 0) : 0;
    return { ms: dcl - app.requestedAt, kib };
  } finally {
    await app.close();
    folders.remove();
  }
}

if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: make build`);
const contenders = [
  { name: 'ovrel-desktop', binary: BINARY, origin: 'ovrel://app/', runs: [] },
  { name: 'bare-webview', binary: buildBare(), origin: 'bare://page/', runs: [] },
];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

for (const who of contenders) await launchOnce(who); // warm-up: page cache, fontconfig, shaders
for (let i = 0; i < RUNS; i++) {
  // Alternate the order too, so neither always follows the other's clean-up.
  const order = i % 2 ? [...contenders].reverse() : contenders;
  for (const who of order) who.runs.push(await launchOnce(who));
}
for (const who of contenders) {
  const ms = who.runs.map((r) => r.ms);
  who.ms = median(ms);
  who.kib = median(who.runs.map((r) => r.kib));
  console.log(`${who.name.padEnd(14)} launch → DOMContentLoaded (ms): ${ms.map((t) => t.toFixed(0)).join(', ')}; ` +
    `median ${who.ms.toFixed(0)} ms; peak RSS of it and its WebKit helpers ${(who.kib / 1024).toFixed(0)} MiB`);
}
const [app, bare] = contenders;
console.log(`start-up ratio app / bare: ${(app.ms / bare.ms).toFixed(2)}× (target ≤ ${TARGET}×); ` +
  `peak memory ratio ${(app.kib / bare.kib).toFixed(2)}× (resident sizes count shared libraries in every process)`);
