// The app driven for minutes against the local test network with everything switched on (node,
// solo miner, stratum bridge with two rigs, a pool engine, the AI worker), while random commands
// (sound and odd) go through window.ovrel.invoke and the tabs change. Every minute it records the
// resident memory of the app and WebKit's helpers. It ends with the figures and fails on a crash
// or a sanitizer report. Run under an X server:
//
//   make soak SOAK_BUILD=build-asan SOAK_MINUTES=30
//
// SOAK_BUILD     the build folder whose ovrel-desktop runs (default build); the test network and
//                its stand-ins always come from build/
// SOAK_MINUTES   how long the random traffic runs (default 30)
// SOAK_SEED      the random sequence (printed at start, so a run can be repeated)
//
// Everything stays on 127.0.0.1. The stand-in node and stratum bridge listen on fixed ports
// (22110, 5555): one soak at a time per machine, and not beside the desktop tests.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, symlinkSync, writeFileSync, chmodSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { constants } from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp, pidsOfLaunch, log, switchOnEarn } from '../desktop/harness.js';
import { DEVNET, startDevnet } from '../fixtures/devnet/start-devnet.js';
import { randomCall, tabs, mulberry32 } from './random-calls.js';
import { readMemory, helperPids, summarise } from './figures.js';

const ROOT = new URL('../../', import.meta.url).pathname;
const BUILD = resolve(ROOT, 'build');
const SOAK_BUILD = resolve(ROOT, process.env.SOAK_BUILD || 'build');
const MINUTES = Number(process.env.SOAK_MINUTES || 30);
const SEED = Number(process.env.SOAK_SEED || Date.now() % 2 ** 31);
const APP = join(SOAK_BUILD, 'ovrel-desktop');
const STANDINS = join(BUILD, 'demo', 'bin');
const DIR = join(SOAK_BUILD, 'soak');
const SAN_DIR = join(DIR, 'sanitizer');
const PW = 'Soak-wallet-9';

const started = [];  // every process this runner starts itself, for the clean-up
const rigs = [];     // the rigs of the current launch
const figures = { samples: [], commands: 0, answered: 0, refused: 0, crashes: [], leftovers: 0, notes: [] };

function note(text) {
  figures.notes.push(text);
  log(text);
}

function sanitizerOf(build) {
  try {
    const m = /^OVREL_SANITIZE:STRING=(\w*)$/m.exec(readFileSync(join(build, 'CMakeCache.txt'), 'utf8'));
    return m ? m[1] : '';
  } catch { return ''; }
}

// The sanitizers' runtime options: stop at the first finding with its stack, into files the
// runner scans at the end. System-library leaks are suppressed in lsan.supp (each with its why);
// allocation stacks are unwound in full, since system libraries lack frame pointers and the
// suppressions match frames deep inside them.
function sanitizerEnv(kind) {
  const here = new URL('.', import.meta.url).pathname;
  if (kind === 'address') {
    return {
      ASAN_OPTIONS: `halt_on_error=1:abort_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:log_path=${SAN_DIR}/asan`,
      LSAN_OPTIONS: `suppressions=${join(here, 'lsan.supp')}:print_suppressions=0`,
      UBSAN_OPTIONS: `halt_on_error=1:print_stacktrace=1:log_path=${SAN_DIR}/ubsan`,
    };
  }
  // ThreadSanitizer looks only at what our instrumented code does: GTK, GLib and WebKit
  // synchronise through futexes and atomics it cannot see, so their own calls are not judged.
  if (kind === 'thread') {
    return {
      TSAN_OPTIONS: `halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:log_path=${SAN_DIR}/tsan:suppressions=${join(here, 'tsan.supp')}`,
    };
  }
  return {};
}

// WebKitWebDriver starts this instead of the app: it runs the app as its child in the soak
// folder (where a core file lands), keeps its stderr and writes down how it ended.
function writeWrapper() {
  const path = join(DIR, 'run-app.sh');
  writeFileSync(path, `#!/bin/bash
cd "${DIR}"
ulimit -c unlimited 2>/dev/null
"${APP}" "$@" 2>>"${DIR}/app.stderr" &
app=$!
echo "$app" > "${DIR}/app.pid"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT HUP
while :; do
  wait "$app"; rc=$?
  kill -0 "$app" 2>/dev/null || break
done
echo "$rc" > "${DIR}/app.status"
exit "$rc"
`);
  chmodSync(path, 0o755);
  return path;
}

function startRig(name, address) {
  const p = spawn(join(STANDINS, 'ovrel-rig'), ['--worker', `${address}.${name}`, '--stratum', '127.0.0.1:5555', '--ghs', '0.5'],
    { stdio: ['ignore', 'ignore', 'ignore'] });
  started.push(p);
  return p;
}

function appPid() {
  try { return Number(readFileSync(join(DIR, 'app.pid'), 'utf8')); } catch { return 0; }
}

function appEnded() {
  try { return Number(readFileSync(join(DIR, 'app.status'), 'utf8')); } catch { return null; }
}

function describeEnd(status) {
  if (status === null) return 'still running';
  if (status > 128) return `ended by ${signalName(status - 128)}`;
  return `exited with status ${status}`;
}

function signalName(n) {
  const name = Object.entries(constants.signals).find(([, v]) => v === n)?.[0];
  return name ? `${name} (${n})` : `signal ${n}`;
}

async function step(what, fn) {
  try {
    await fn();
    log(`on: ${what}`);
  } catch (e) {
    note(`not switched on: ${what}: ${e.message.split('\n')[0]}`);
  }
}

async function switchEverythingOn(app, urls, address) {
  await step('node', async () => {
    const r = await app.invoke('start_node', { archival: false });
    if (r.value !== 'started' && r.value !== 'running') throw new Error(JSON.stringify(r));
  });
  await step('wallet', async () => {
    await app.click('nav-wallet');
    await app.waitFor("return !document.getElementById('w-setup').hidden", { timeout: 30000 });
    await app.eval(`for (const id of ['w-newpass', 'w-newpass2']) { const el = document.getElementById(id); if (el) el.value = arguments[0]; }
      document.getElementById('w-create-btn').click();`, PW);
    await app.waitFor("return /^ovrel:/.test(document.getElementById('w-addr').textContent)", { timeout: 120000 });
    await app.eval("document.getElementById('w-reveal-done')?.click()");
  });
  await step('solo miner', async () => {
    const r = await app.invoke('start_solo_miner', { address });
    if (r.value !== 'started' && r.value !== 'running') throw new Error(JSON.stringify(r));
  });
  await step('stratum bridge', async () => {
    const r = await app.invoke('start_stratum');
    if (r.value !== 'started' && r.value !== 'running') throw new Error(JSON.stringify(r));
  });
  await step('two rigs', async () => {
    await sleep(1000);
    rigs.push(startRig('rig1', address), startRig('rig2', address));
  });
  await step('pool engine', async () => {
    const r = await app.invoke('start_pool_miner', { engine: join(STANDINS, 'ovrel-pool-engine'),
      args: ['--algo', 'OVREL', '--pool', 'stratum+tcp://127.0.0.1:5555', '--user', `${address}.pool`] });
    if (r.value !== 'started' && r.value !== 'running') throw new Error(JSON.stringify(r));
  });
  await step('AI worker', async () => {
    await switchOnEarn(app, urls.runner, { timeout: 60000 });
  });
}

// The starts the random traffic may have undone, done again once a minute.
async function keepEverythingOn(app, address) {
  const calls = [['start_node', { archival: false }], ['start_solo_miner', { address }], ['start_stratum', {}],
    ['start_pool_miner', { engine: join(STANDINS, 'ovrel-pool-engine'), args: ['--user', `${address}.pool`] }]];
  await runBatch(app, calls);
}

// One round trip: the calls go out at once and are awaited together, as the page's polls do.
async function runBatch(app, calls) {
  const r = await app.run(`const out = await Promise.allSettled(a[0].map(([kind, name, args]) => {
      if (kind === 'raw') return window.webkit.messageHandlers.ovrel.postMessage(args);
      return window.ovrel.invoke(name, args);
    }));
    return out.map((o) => o.status === 'fulfilled');`, calls.map((c) => (c.length === 3 ? c : ['invoke', ...c])));
  if (r.rejected) throw new Error(`the batch failed in the page: ${r.rejected}`);
  figures.commands += r.value.length;
  for (const ok of r.value) (ok ? figures.answered++ : figures.refused++);
}

function sample(folders, minute) {
  const pid = appPid();
  const appMem = pid ? readMemory(pid) : null;
  const helpers = helperPids(folders.dataHome, pid).map((p) => ({ pid: p, ...readMemory(p) })).filter((h) => h.rssKb);
  const s = { minute, commands: figures.commands, app: appMem, helpers };
  figures.samples.push(s);
  const helperRss = helpers.reduce((t, h) => t + h.rssKb, 0);
  log(`minute ${minute}: ${figures.commands} commands; app RSS ${mib(appMem?.rssKb)} (peak ${mib(appMem?.hwmKb)}); ` +
    `WebKit helpers RSS ${mib(helperRss)} in ${helpers.length}`);
}

const mib = (kb) => (kb ? `${(kb / 1024).toFixed(1)} MiB` : '-');

function sanitizerReports() {
  if (!existsSync(SAN_DIR)) return [];
  return readdirSync(SAN_DIR).map((f) => join(SAN_DIR, f)).filter((p) => statSync(p).size > 0);
}

function coreFiles() {
  return readdirSync(DIR).filter((f) => /^core(\.|$)/.test(f)).map((f) => join(DIR, f));
}

function backtrace(core) {
  const r = spawnSync('gdb', ['-batch', '-nx', '-ex', 'bt 40', '-ex', 'info threads', APP, core],
    { encoding: 'utf8', timeout: 120000 });
  if (r.error) return `gdb could not run: ${r.error.message}`;
  return `${r.stdout}${r.stderr}`;
}

function corePatternNote() {
  let pattern = '';
  try { pattern = readFileSync('/proc/sys/kernel/core_pattern', 'utf8').trim(); } catch { return 'core pattern unreadable'; }
  const limit = spawnSync('bash', ['-c', 'ulimit -c'], { encoding: 'utf8' }).stdout.trim();
  if (pattern.startsWith('|')) return `core files go to ${pattern} (a handler, not the soak folder); core limit ${limit}`;
  return `core files: pattern '${pattern}' in the app's folder ${DIR}; core limit ${limit}`;
}

async function stopEverything(app, folders) {
  if (app && appEnded() === null) {
    try {
      await app.eval(`const box = document.getElementById('earn-toggle'); if (box && box.checked) { box.checked = false;
        box.dispatchEvent(new Event('change')); }`);
      await runBatch(app, [['stop_pool_miner', {}], ['stop_stratum', {}], ['stop_miner', {}], ['stop_node', {}]]);
    } catch (e) { note(`stopping through the bridge failed: ${e.message.split('\n')[0]}`); }
  }
  if (app) await app.close().catch(() => {});
  for (let i = 0; i < 150 && appPid() && appEnded() === null && alive(appPid()); i++) await sleep(100);
  for (const p of rigs.splice(0)) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
  await sleep(500);
  const left = await pidsOfLaunch(folders);
  const mine = left.filter((pid) => !started.some((p) => p.pid === pid));
  if (mine.length) {
    const names = mine.map((pid) => `${pid} ${cmdline(pid)}`);
    note(`left running after the window closed (now killed): ${names.join('; ')}`);
    for (const pid of mine) { try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ } }
  }
  return mine.length;
}

function alive(pid) {
  try {
    const state = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.[0];
    return state !== 'Z';
  } catch { return false; }
}

function cmdline(pid) {
  try { return readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ').trim().slice(0, 120); } catch { return '?'; }
}

function sessionFolders(n) {
  const base = join(DIR, `run-${n}`);
  const folders = {
    base,
    dataHome: join(base, 'data'),
    resources: join(base, 'res'),
    appData: join(base, 'data', 'org.ovrel.desktop'),
  };
  mkdirSync(join(folders.resources, 'bin'), { recursive: true });
  mkdirSync(folders.dataHome, { recursive: true });
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  return folders;
}

// One launch of the app: everything switched on, then random traffic until the time is up or
// the app dies. Answers whether it died.
async function session(n, { env, urls, address, rand, t0, wrapper }) {
  rmSync(join(DIR, 'app.pid'), { force: true });
  rmSync(join(DIR, 'app.status'), { force: true });
  const folders = sessionFolders(n);
  let app;
  let died = false;
  try {
    app = await launchApp({ folders, env, binary: wrapper });
    await app.waitForText('net-badge', 'Test network: ovrel-devnet', { timeout: 60000 }).catch(() => note('no test-network badge'));
    await switchEverythingOn(app, urls, address);
    const navs = await app.eval("return [...document.querySelectorAll('[id^=nav-]')].map((e) => e.id)").catch(() => tabs);
    const minuteNow = () => Math.floor((Date.now() - t0) / 60000);
    sample(folders, minuteNow());
    let nextSample = Date.now() + 60000;
    while (Date.now() - t0 < MINUTES * 60000) {
      if (appEnded() !== null || !alive(appPid())) break;
      const calls = Array.from({ length: 5 + Math.floor(rand() * 20) }, () => randomCall(rand, { address, urls, standins: STANDINS }));
      try {
        await runBatch(app, calls);
        if (rand() < 0.3) await app.click(navs[Math.floor(rand() * navs.length)]);
      } catch (e) {
        if (appEnded() !== null || !alive(appPid())) break;
        note(`minute ${minuteNow()}: a round trip failed: ${e.message.split('\n')[0]}`);
        await sleep(1000);
      }
      if (Date.now() >= nextSample) {
        nextSample += 60000;
        await keepEverythingOn(app, address).catch(() => {});
        sample(folders, minuteNow());
      }
      await sleep(Math.floor(rand() * 200));
    }
    if (appEnded() !== null || !alive(appPid())) {
      for (let i = 0; i < 50 && appEnded() === null; i++) await sleep(100);  // the wrapper reaps it first
      died = true;
      const crash = { session: n, minute: minuteNow(), how: describeEnd(appEnded()), commands: figures.commands };
      figures.crashes.push(crash);
      note(`crash in run ${n} at minute ${crash.minute} after ${crash.commands} commands: the app ${crash.how}`);
      if (existsSync(join(DIR, 'core'))) renameSync(join(DIR, 'core'), join(DIR, `core.${n}`));
    } else {
      sample(folders, minuteNow());
    }
  } catch (e) {
    if (appEnded() === null && alive(appPid())) throw e;
    died = true;
    figures.crashes.push({ session: n, minute: Math.floor((Date.now() - t0) / 60000), how: describeEnd(appEnded()), commands: figures.commands });
    if (existsSync(join(DIR, 'core'))) renameSync(join(DIR, 'core'), join(DIR, `core.${n}`));
  } finally {
    figures.leftovers += await stopEverything(app, folders);
  }
  return died;
}

async function main() {
  if (!existsSync(APP)) throw new Error(`${APP} is missing: build it first`);
  for (const f of [DEVNET, ...['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum', 'ovrel-rig', 'ovrel-pool-engine'].map((n) => join(STANDINS, n))]) {
    if (!existsSync(f)) throw new Error(`${f} is missing: run make build`);
  }
  rmSync(DIR, { recursive: true, force: true });
  mkdirSync(SAN_DIR, { recursive: true });
  const kind = sanitizerOf(SOAK_BUILD);
  const [address] = spawnSync(process.execPath, [join(ROOT, 'scripts/devnet-accounts.mjs'), '1'], { encoding: 'utf8' })
    .stdout.trim().split('\n');
  log(`soak: ${MINUTES} min of ${APP} (sanitizer: ${kind || 'none'}), seed ${SEED}`);
  log(corePatternNote());

  const chainDir = join(DIR, 'chain');
  mkdirSync(chainDir);
  const urls = await startDevnet({
    dataDir: chainDir, blockMs: 1000, funds: [[address, 100000000000]], stderr: 'ignore', onSpawn: (p) => started.push(p),
  });
  const env = {
    OVREL_API: urls.explorer,
    OVREL_EXPLORER: urls.explorer,
    OVREL_COORD: urls.coordinator,
    OVREL_PUBLIC_IP_URL: `${urls.explorer}/devnet/ip`,
    OVREL_DEVNET_URL: urls.explorer,
    ...sanitizerEnv(kind),
  };
  const ctx = { env, urls, address, rand: mulberry32(SEED), t0: Date.now(), wrapper: writeWrapper() };
  // After a crash the app starts again (fresh data folder) so one run counts every crash in its
  // time; a sanitizer report ends the run, since the first finding is the one to fix.
  for (let n = 1; Date.now() - ctx.t0 < MINUTES * 60000; n++) {
    const died = await session(n, ctx);
    if (!died || sanitizerReports().length) break;
  }
  for (const p of started) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');

  const reports = sanitizerReports();
  const cores = coreFiles();
  const minutesRun = Math.round((Date.now() - ctx.t0) / 60000);
  const summary = summarise(figures, { minutes: MINUTES, minutesRun, seed: SEED, build: SOAK_BUILD, sanitizer: kind || 'none',
    reports: reports.length, cores: cores.length, leftovers: figures.leftovers });
  console.log(summary.text);
  writeFileSync(join(DIR, 'result.json'), JSON.stringify({ ...summary.record, samples: figures.samples, notes: figures.notes }, null, 2));
  for (const r of reports) console.log(`\n== sanitizer report ${r}\n${readFileSync(r, 'utf8').split('\n').slice(0, 80).join('\n')}`);
  for (const c of cores) console.log(`\n== backtrace of ${c}\n${backtrace(c)}`);
  const stderr = join(DIR, 'app.stderr');
  if (figures.crashes.length && existsSync(stderr)) {
    console.log(`\n== the app's last stderr lines\n${readFileSync(stderr, 'utf8').split('\n').slice(-40).join('\n')}`);
  }
  return figures.crashes.length || reports.length ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.error(`soak: ${e.stack || e}`);
  for (const p of started) { try { p.kill('SIGKILL'); } catch { /* gone */ } }
  process.exit(2);
});
