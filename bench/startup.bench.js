// Launch to the page's DOMContentLoaded, median of 5 cold launches of the real app, and the
// peak resident memory of the app and its two WebKit helper processes.
// Run: make bench (or: xvfb-run -a node bench/startup.bench.js)
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { launchApp, makeFolders } from '../tests/desktop/harness.js';

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, new URL(import.meta.url).pathname], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

const RUNS = Number(process.env.RUNS || 5);

function peakKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+)/.exec(status)?.[1] || 0);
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

function comm(pid) {
  try { return readFileSync(`/proc/${pid}/comm`, 'utf8').trim(); } catch { return '?'; }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = [];
const mem = [];
for (let i = 0; i < RUNS; i++) {
  const folders = makeFolders();
  const t0 = Date.now();
  const app = await launchApp({ folders });
  const dcl = await app.eval(`const n = performance.getEntriesByType('navigation')[0];
    return performance.timeOrigin + n.domContentLoadedEventEnd;`);
  times.push(dcl - t0);
  // Let the page settle (first refresh, fonts) before reading the high-water marks.
  await new Promise((r) => setTimeout(r, 1500));
  const appPid = Number(readdirSync('/proc').find((d) => /^\d+$/.test(d) && comm(d) === 'ovrel-desktop'));
  const rows = processTree(appPid).map((p) => ({ name: comm(p), kib: peakKiB(p) }));
  mem.push(rows);
  await app.close();
  folders.remove();
}
console.log(`launch → DOMContentLoaded, ${RUNS} runs (ms): ${times.map((t) => t.toFixed(0)).join(', ')}`);
console.log(`median: ${median(times).toFixed(0)} ms`);
const last = mem[mem.length - 1];
for (const r of last) console.log(`peak RSS ${r.name.padEnd(22)} ${(r.kib / 1024).toFixed(1)} MiB`);
console.log(`peak RSS sum               ${(last.reduce((a, r) => a + r.kib, 0) / 1024).toFixed(1)} MiB (last run)`);
