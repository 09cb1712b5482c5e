// Whether the app's memory levels off while it mines for hours: the app against the local test
// network with everything on (node, solo miner, bridge with two rigs, pool engine, AI worker, a
// phrase wallet, the Mining tab shown), every minute the private memory (Private_Dirty of
// smaps_rollup: what the process itself wrote, which a leak grows) and resident size of the
// program, WebKit's web and network processes and every program the app started (each minute's
// lowest of six readings, and its highest), and the page's element count. At the end, per
// process: the first, middle and last figures and the least-squares slope of each half in MiB an
// hour (the goal: at most 0.5 in the second half).
// Not a test and not part of `make bench`: it takes two hours.
//
//   make memory-run                        (MEM_MINUTES=120)
//   MEM_MINUTES=20 node bench/memory-run.js
//   MEM_BINARY=other/build/ovrel-desktop MEM_OUT=/tmp/mem.json ...
//   MEM_SCENE=mining (the AI worker off) or MEM_SCENE=earn (the wallet and the AI worker only)
//   MEM_PAY=elsewhere (the miners pay another address: the wallet's coins stop growing)
//   MEM_TAB=dash (another tab shown than the Mining tab)
//   MEM_ONLY=node,stratum,rigs (only these programs on; also miner, pool)
//   MEM_EVAL='document.body.style.display = "none"' (run in the page once everything is on)
//
// Needs a build, xvfb-run and WebKitWebDriver; run it inside a private network namespace.
import { writeFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY } from '../tests/desktop/harness.js';
import { children, comm, processesOf, readOr, say, startEverything, underXvfb } from './everything-on.js';

underXvfb(import.meta.url);

const MINUTES = Number(process.env.MEM_MINUTES || 120);
const SETTLE_S = Number(process.env.SETTLE_S || 60);
const APP = process.env.MEM_BINARY ? resolve(process.env.MEM_BINARY) : BINARY;
const OUT = process.env.MEM_OUT || '';
const PAY_ELSEWHERE = process.env.MEM_PAY === 'elsewhere';
// The tab left shown (dash, wallet, mining, network, earn): the Mining tab by default.
const TAB = /^(dash|wallet|mining|network|earn)$/.test(process.env.MEM_TAB ?? '') ? process.env.MEM_TAB : null;
const EVAL = process.env.MEM_EVAL || '';
const ONLY = process.env.MEM_ONLY ? process.env.MEM_ONLY.split(',') : null;
const SCENE = ['mining', 'earn'].includes(process.env.MEM_SCENE) ? process.env.MEM_SCENE : 'everything';

// Private and resident kB of one process; null once it has gone. Clean private pages are left
// out: a library's pages count as private to the only process that maps them, and stop counting
// the moment another program starts with the same library.
function memoryOf(pid) {
  const roll = readOr(`/proc/${pid}/smaps_rollup`);
  if (!roll) return null;
  const kb = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm').exec(roll)?.[1] ?? 0);
  return { privateKb: kb('Private_Dirty'), cleanKb: kb('Private_Clean'), rssKb: kb('Rss') };
}

// A process's memory has peaks of several MiB that last seconds: one reading a minute catches
// them or not by its phase, and a slope over such readings carries that chance. Each minute is
// read READINGS times; the figure is the lowest (what stays), with the highest beside it.
const READINGS = 6;
function lowestAndPeak(sofar, m) {
  if (!sofar) return { ...m, peakKb: m.privateKb };
  const low = m.privateKb < sofar.privateKb ? m : sofar;
  return { ...low, peakKb: Math.max(sofar.peakKb, m.privateKb) };
}

// The app's own three and each program it started (not WebKit's), by a name that survives a
// restart of that program.
function namedProcesses(pids) {
  const out = { program: pids.program, web: pids.web, network: pids.network };
  for (const kid of children(pids.program)) {
    const name = comm(kid);
    if (kid === pids.web || kid === pids.network || name.startsWith('WebKit')) continue;
    out[name in out ? `${name}-${kid}` : name] = kid;
  }
  return out;
}

// Least-squares slope of (minute, kB) in MiB an hour.
export function slopePerHour(points) {
  const n = points.length;
  if (n < 2) return NaN;
  const mx = points.reduce((s, [x]) => s + x, 0) / n;
  const my = points.reduce((s, [, y]) => s + y, 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const [x, y] of points) { sxy += (x - mx) * (y - my); sxx += (x - mx) ** 2; }
  return sxx > 0 ? (sxy / sxx) * 60 / 1024 : NaN;
}

function table(samples) {
  const names = [...new Set(samples.flatMap((s) => Object.keys(s.procs)))];
  const half = MINUTES / 2;
  const mib = (kb) => (kb == null ? '-' : (kb / 1024).toFixed(1));
  const at = (name, minute) => {
    const s = samples.reduce((best, x) => (Math.abs(x.minute - minute) < Math.abs(best.minute - minute) ? x : best));
    return s.procs[name]?.privateKb;
  };
  const lines = [`\nprivate dirty memory (MiB) over ${samples.at(-1)?.minute ?? 0} min; slopes in MiB/h (goal: second half ≤ 0.5)`,
    'process              start   middle      end   first-half slope   second-half slope   verdict'];
  for (const name of names) {
    const pts = (from, to) => samples.filter((s) => s.minute >= from && s.minute <= to && s.procs[name])
      .map((s) => [s.minute, s.procs[name].privateKb]);
    const first = slopePerHour(pts(0, half));
    const second = slopePerHour(pts(half, MINUTES));
    const verdict = Number.isFinite(second) ? (second <= 0.5 ? 'levels off' : 'GROWS') : '-';
    lines.push(`${name.padEnd(18)} ${mib(at(name, 0)).padStart(7)} ${mib(at(name, half)).padStart(8)} ` +
      `${mib(at(name, MINUTES)).padStart(8)} ${(Number.isFinite(first) ? first.toFixed(2) : '-').padStart(18)} ` +
      `${(Number.isFinite(second) ? second.toFixed(2) : '-').padStart(19)}   ${verdict}`);
  }
  const dom = samples.map((s) => s.elements).filter((x) => x > 0);
  if (dom.length) lines.push(`page elements: first ${dom[0]}, last ${dom.at(-1)}, most ${Math.max(...dom)}`);
  return lines.join('\n');
}

async function main() {
  const what = [SCENE, PAY_ELSEWHERE && 'miners paying another address', ONLY && `only ${ONLY.join(' ')}`,
    EVAL && `page script ${EVAL}`].filter(Boolean).join(', ');
  console.log(`memory run (${what}): ${APP}, ${MINUTES} min after ${SETTLE_S} s; load ${readOr('/proc/loadavg').trim()}`);
  const on = await startEverything(APP, { scene: SCENE, payElsewhere: PAY_ELSEWHERE, only: ONLY });
  const samples = [];
  try {
    const pids = processesOf(on.app.driver.pid, basename(APP));
    if (TAB) await on.app.click(`nav-${TAB}`);
    if (EVAL) await on.app.eval(EVAL);
    await sleep(SETTLE_S * 1000);
    const t0 = Date.now();
    for (let minute = 0; minute <= MINUTES; minute++) {
      const procs = {};
      for (let reading = 0; reading < READINGS; reading++) {
        const at = t0 + minute * 60000 - (READINGS - 1 - reading) * (60000 / READINGS);
        await sleep(Math.max(0, at - Date.now()));
        for (const [name, pid] of Object.entries(namedProcesses(pids))) {
          const m = memoryOf(pid);
          if (m) procs[name] = lowestAndPeak(procs[name], m);
        }
      }
      const elements = await on.app.eval("return document.getElementsByTagName('*').length").catch(() => 0);
      samples.push({ minute, procs, elements, requests: on.proxy.counts.total });
      if (minute % 10 === 0) {
        say(`minute ${minute}: ${Object.entries(procs).map(([n, m]) => `${n} ${(m.privateKb / 1024).toFixed(1)}`).join(', ')} MiB; ` +
          `${elements} elements`);
      }
      if (OUT) writeFileSync(OUT, JSON.stringify({ app: APP, minutes: MINUTES, samples }, null, 1));
    }
    console.log(table(samples));
    console.log(`\nload at the end ${readOr('/proc/loadavg').trim()}`);
  } finally {
    await on.stop();
  }
}

main().then(() => process.exit(0), (e) => {
  console.error(`memory-run: ${e.stack || e}`);
  process.exit(2);
});
