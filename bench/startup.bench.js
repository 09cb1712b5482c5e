// Launch of the app side by side with a bare WebKitGTK window (bench/bare-webview: one page from a
// GResource through a custom scheme), both started by WebKitWebDriver, launches alternated after one
// warm-up of each, medians and their ratios:
//   - launch → DOMContentLoaded, and launch → first screen drawn (the app's dashboard with its first
//     figures, the mark `dashboard-drawn`; the bare page's first contentful paint);
//   - the peak resident memory of each program with its WebKit helper processes;
//   - a breakdown: where the time goes between the launch and the first screen (the program before
//     its page starts, the document's fetch and parse, the start-up script, the first screen), the
//     page's resources, what each screen's markup costs, and what the program has loaded natively
//     (threads, shared libraries, the TLS and HTTP libraries) by the time the page has loaded.
// Run: make bench (or: node bench/startup.bench.js; PAIRS=15 alternating pairs by default)
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { BINARY, launchApp } from '../tests/desktop/harness.js';

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, fileURLToPath(import.meta.url)], { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

const PAIRS = Number(process.env.PAIRS || process.env.RUNS || 15);
const TARGET = 1.1;
const TARGET_MIB = 40;
const BARE_SRC = fileURLToPath(new URL('./bare-webview', import.meta.url));
const BARE_BUILD = fileURLToPath(new URL('../build/bench-bare-webview', import.meta.url));

function buildBare() {
  for (const args of [['-S', BARE_SRC, '-B', BARE_BUILD, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], ['--build', BARE_BUILD]]) {
    const r = spawnSync('cmake', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (r.status !== 0) throw new Error(`cmake ${args.join(' ')} failed`);
  }
  return `${BARE_BUILD}/bare-webview`;
}

function readOr(path, fallback) {
  try { return readFileSync(path, 'utf8'); } catch { return fallback; }
}

const peakKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readOr(`/proc/${pid}/status`, ''))?.[1] || 0);
const comm = (pid) => readOr(`/proc/${pid}/comm`, '?').trim();

function processTree(root) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    const stat = readOr(`/proc/${d}/stat`, '');
    if (stat) parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
  }
  const out = [root];
  for (let i = 0; i < out.length; i++) for (const [p, pp] of parent) if (pp === out[i]) out.push(p);
  return out;
}

// The program WebKitWebDriver started for this launch: a child of the driver.
function programPid(driverPid, name) {
  return processTree(driverPid).find((p) => comm(p) === name.slice(0, 15));
}

// When a process started, in this clock (ms since the epoch), to the kernel's tick (10 ms).
function startedAt(pid) {
  const stat = readOr(`/proc/${pid}/stat`, '');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(readOr('/proc/uptime', '0').split(' ')[0]);
  return Date.now() - uptime * 1000 + ticks * 10;
}

// What the program itself has loaded: its threads and the shared libraries mapped into it.
function nativeLoad(pid) {
  const libs = new Set();
  for (const line of readOr(`/proc/${pid}/maps`, '').split('\n')) {
    const m = /\s(\/\S+\.so[.\d]*)$/.exec(line);
    if (m) libs.add(m[1].replace(/^.*\//, ''));
  }
  const threads = readdirSync(`/proc/${pid}/task`, { throwIfNoEntry: false })?.length ?? 0;
  return { threads, libs };
}

// Everything the page can tell about its own start, read once the first screen is drawn.
const PAGE_TIMES = `
  const nav = performance.getEntriesByType('navigation')[0];
  const paint = Object.fromEntries(performance.getEntriesByType('paint').map((p) => [p.name, p.startTime]));
  const mark = (n) => performance.getEntriesByName(n)[0]?.startTime ?? null;
  return {
    origin: performance.timeOrigin,
    responseEnd: nav.responseEnd,
    domInteractive: nav.domInteractive,
    dclStart: nav.domContentLoadedEventStart,
    dclEnd: nav.domContentLoadedEventEnd,
    fcp: paint['first-contentful-paint'] ?? null,
    drawn: mark('dashboard-drawn'),
    wired: mark('app-wired'),
    resources: performance.getEntriesByType('resource').map((r) => ({
      name: r.name.replace(/^.*\\//, ''), start: r.startTime, end: r.responseEnd, size: r.decodedBodySize })),
    nodes: document.getElementsByTagName('*').length,
  };`;

// What each screen's markup costs once the page has loaded: parsing it again into a detached
// copy, and styling and laying it out when it is shown. Screens not yet built are built first
// (a visit builds them), and measured afterwards like the others.
const SCREEN_COSTS = `
  const out = [];
  for (const s of document.querySelectorAll('section.tab, template[data-screen]')) {
    const el = s.tagName === 'TEMPLATE' ? s.content.firstElementChild : s;
    if (!el) continue;
    const html = el.outerHTML;
    let t = performance.now();
    const box = document.createElement('div');
    box.innerHTML = html;
    const parse = performance.now() - t;
    const copy = box.firstElementChild;
    copy.removeAttribute('id');
    copy.hidden = false;
    copy.style.cssText = 'position:absolute;left:-5000px;top:0;width:960px';
    t = performance.now();
    document.body.append(copy);
    void copy.offsetHeight;
    const layout = performance.now() - t;
    copy.remove();
    out.push({ id: el.id, built: s.tagName !== 'TEMPLATE', nodes: copy.getElementsByTagName('*').length, parse, layout, canvases: copy.getElementsByTagName('canvas').length });
  }
  return out;`;

async function launchOnce(who) {
  // Folders of its own, removed on close, or at once when the launch fails.
  const app = await launchApp({ binary: who.binary, origin: who.origin });
  try {
    const pid = programPid(app.driver.pid, who.name);
    const programAt = pid ? startedAt(pid) : app.requestedAt;
    if (who.app) await app.waitFor("return performance.getEntriesByName('dashboard-drawn').length > 0");
    const p = await app.eval(PAGE_TIMES);
    const native = pid ? nativeLoad(pid) : { threads: 0, libs: new Set() };
    // Let the page settle (first refresh, fonts) before reading the high-water marks.
    await new Promise((r) => setTimeout(r, 1500));
    const tree = pid ? processTree(pid) : [];
    const byProc = {};
    for (const q of tree) byProc[comm(q)] = (byProc[comm(q)] || 0) + peakKiB(q);
    const screens = who.app ? await app.eval(SCREEN_COSTS) : [];
    const at = (t) => p.origin + t - app.requestedAt;
    const drawnAt = who.app ? p.drawn : (p.fcp ?? p.dclEnd);
    return {
      dcl: at(p.dclEnd),
      drawn: at(drawnAt),
      kib: Object.values(byProc).reduce((a, b) => a + b, 0),
      byProc,
      steps: {
        'launch → program runs': programAt - app.requestedAt,
        'program → page navigation starts': p.origin - programAt,
        'document fetched': p.responseEnd,
        'document parsed (the start-up script runs in it)': p.domInteractive - p.responseEnd,
        'parsed → DOMContentLoaded (deferred scripts)': p.dclStart - p.domInteractive,
        'DOMContentLoaded handlers': p.dclEnd - p.dclStart,
        'DOMContentLoaded → first screen drawn': drawnAt - p.dclEnd,
      },
      wired: p.wired === null ? null : p.wired - p.responseEnd,
      fcp: p.fcp === null ? null : at(p.fcp),
      resources: p.resources,
      nodes: p.nodes,
      screens,
      native,
    };
  } finally {
    await app.close();
  }
}

if (!existsSync(BINARY)) throw new Error(`${BINARY} is missing: make build`);
const contenders = [
  { name: 'ovrel-desktop', app: true, binary: BINARY, origin: 'ovrel://app/', runs: [] },
  { name: 'bare-webview', app: false, binary: buildBare(), origin: 'bare://page/', runs: [] },
];
const median = (xs) => {
  const v = xs.filter((x) => typeof x === 'number' && Number.isFinite(x)).sort((a, b) => a - b);
  return v.length ? v[Math.floor(v.length / 2)] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(0)} ms` : '-');
const mib = (k) => `${(k / 1024).toFixed(0)} MiB`;

console.log(`load when starting: ${readOr('/proc/loadavg', '?').trim()}`);
for (const who of contenders) await launchOnce(who); // warm-up: page cache, fontconfig, shaders
for (let i = 0; i < PAIRS; i++) {
  // Alternate the order too, so neither always follows the other's clean-up.
  const order = i % 2 ? [...contenders].reverse() : contenders;
  for (const who of order) who.runs.push(await launchOnce(who));
}
console.log(`load when done: ${readOr('/proc/loadavg', '?').trim()}; ${PAIRS} pairs`);

for (const who of contenders) {
  const r = who.runs;
  who.dcl = median(r.map((x) => x.dcl));
  who.drawn = median(r.map((x) => x.drawn));
  who.kib = median(r.map((x) => x.kib));
  console.log(`\n${who.name}`);
  console.log(`  launch → DOMContentLoaded: median ${ms(who.dcl)} (${r.map((x) => x.dcl.toFixed(0)).join(', ')})`);
  console.log(`  launch → ${who.app ? 'dashboard drawn' : 'first contentful paint'}: median ${ms(who.drawn)} (${r.map((x) => x.drawn.toFixed(0)).join(', ')})`);
  if (who.app) console.log(`  launch → first contentful paint: median ${ms(median(r.map((x) => x.fcp)))}`);
  console.log(`  peak RSS with its WebKit helpers: median ${mib(who.kib)}; by process: ${Object.keys(r[0].byProc)
    .map((n) => `${n} ${mib(median(r.map((x) => x.byProc[n] || 0)))}`).join(', ')}`);
  console.log('  where the time goes (medians):');
  for (const step of Object.keys(r[0].steps)) console.log(`    ${step.padEnd(48)} ${ms(median(r.map((x) => x.steps[step])))}`);
  if (who.app) console.log(`    (document fetched → controls wired               ${ms(median(r.map((x) => x.wired)))})`);
  console.log(`  elements at the first screen: ${r[0].nodes}`);
  console.log('  resources loaded by the first screen (median fetch ms, bytes):');
  const names = [...new Set(r.flatMap((x) => x.resources.map((q) => q.name)))];
  for (const n of names) {
    const got = r.map((x) => x.resources.find((q) => q.name === n)).filter(Boolean);
    console.log(`    ${n.padEnd(24)} ${ms(median(got.map((q) => q.end - q.start)))}  ${got[0].size} B  (in ${got.length} of ${r.length} runs)`);
  }
  if (who.app) {
    console.log('  screens (median ms to parse their markup again / to style and lay it out; built at start?):');
    for (const s of r[0].screens) {
      const all = r.map((x) => x.screens.find((q) => q.id === s.id)).filter(Boolean);
      console.log(`    ${s.id.padEnd(12)} ${String(s.nodes).padStart(4)} elements, ${s.canvases} canvas  parse ${median(all.map((q) => q.parse)).toFixed(1)} ms  layout ${median(all.map((q) => q.layout)).toFixed(1)} ms  ${s.built ? 'built at start' : 'built on first visit'}`);
    }
  }
  const nat = r[r.length - 1].native;
  const notable = [...nat.libs].filter((l) => /curl|ssl|crypto|nghttp|ssh|ldap|rtmp|psl|idn|brotli|zstd|gnutls/.test(l));
  console.log(`  program when the page has loaded: ${nat.threads} threads, ${nat.libs.size} shared libraries` +
    (notable.length ? `; of them for HTTP/TLS: ${notable.join(' ')}` : ''));
  who.libs = nat.libs;
}

const [app, bare] = contenders;
const onlyApp = [...app.libs].filter((l) => !bare.libs.has(l));
console.log(`\nlibraries in the app but not the bare window (${onlyApp.length}): ${onlyApp.join(' ')}`);
const dclRatio = app.dcl / bare.dcl;
const drawnRatio = app.drawn / bare.drawn;
const extra = (app.kib - bare.kib) / 1024;
console.log(`\nlaunch → DOMContentLoaded app / bare: ${dclRatio.toFixed(2)}× (target ≤ ${TARGET}×)`);
console.log(`launch → first screen drawn app / bare: ${drawnRatio.toFixed(2)}× (target ≤ ${TARGET}×)`);
console.log(`peak RSS app − bare: ${extra >= 0 ? '+' : ''}${extra.toFixed(0)} MiB (target ≤ +${TARGET_MIB} MiB; ` +
  'resident sizes count shared libraries in every process)');
const met = dclRatio <= TARGET && drawnRatio <= TARGET && extra <= TARGET_MIB;
console.log(met ? 'all three targets met' : 'targets NOT met');
