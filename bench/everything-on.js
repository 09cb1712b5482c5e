// Everything a mining user switches on, for the benchmarks that watch the app over minutes or hours:
// the local test network (explorer behind a counting proxy), the app with the node, a phrase
// wallet, the solo miner, the ASIC bridge with two rigs, a pool engine and the AI worker, and the
// process readings from /proc. Every address is on 127.0.0.1; the stand-ins listen on fixed ports,
// so the benchmarks run inside a private network namespace (unshare -n).
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, symlinkSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp, switchOnEarn, useFolders } from '../tests/desktop/harness.js';
import { DEVNET, STANDINS, startDevnet } from '../tests/fixtures/devnet/start-devnet.js';
import { deriveRange } from '../ui/core/wallet.js';

const ROOT = fileURLToPath(new URL('../', import.meta.url));
const PHRASE = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const PW = 'everything-on-bench-1';

export const say = (t) => process.stderr.write(`  · ${t}\n`);

// Benchmarks draw in a real window: without a display they start their own X server.
export function underXvfb(scriptUrl) {
  if (process.env.DISPLAY) return;
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', process.execPath, fileURLToPath(scriptUrl)],
    { stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

export function readOr(path, fallback = '') {
  try { return readFileSync(path, 'utf8'); } catch { return fallback; }
}

export const statFields = (pid) => {
  const s = readOr(`/proc/${pid}/stat`);
  return s ? s.slice(s.lastIndexOf(')') + 2).split(' ') : null;
};
export const comm = (pid) => readOr(`/proc/${pid}/comm`, '?').trim();

export function children(pid) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    const f = statFields(d);
    if (f && Number(f[1]) === pid && f[0] !== 'Z') out.push(Number(d));
  }
  return out;
}

// The program WebKitWebDriver started, and WebKit's helpers, each by its parent.
export function processesOf(driverPid, name) {
  const program = children(driverPid).find((p) => comm(p) === name.slice(0, 15));
  if (!program) throw new Error(`${name} is not running under its driver`);
  const kids = children(program);
  const web = kids.find((p) => comm(p).startsWith('WebKitWebProces'));
  const network = kids.find((p) => comm(p).startsWith('WebKitNetworkPr'));
  return { program, web, network };
}

function kindOf(path) {
  if (/^\/addresses\/[^/]+\/balance/.test(path)) return 'balance';
  if (/^\/addresses\/[^/]+\/full-transactions/.test(path)) return 'history';
  if (/^\/addresses\/[^/]+\/utxos/.test(path)) return 'coins';
  if (path.startsWith('/info/')) return 'network';
  return 'other';
}

export function countingProxy(target) {
  const to = new URL(target);
  const byKind = () => ({ total: 0, balance: 0, history: 0, coins: 0, network: 0, other: 0 });
  const counts = byKind();
  // Bytes of the answers' bodies by the same kinds: a request that reads a growing list costs
  // more than its count says.
  const bytes = byKind();
  const srv = createServer((req, res) => {
    const kind = kindOf(req.url);
    counts.total++;
    counts[kind]++;
    const up = request({ host: to.hostname, port: to.port, path: req.url, method: req.method, headers: req.headers },
      (r) => {
        res.writeHead(r.statusCode, r.headers);
        r.on('data', (chunk) => { bytes.total += chunk.length; bytes[kind] += chunk.length; });
        r.pipe(res);
      });
    up.on('error', () => { res.writeHead(502); res.end(); });
    req.pipe(up);
  });
  return new Promise((ok) => srv.listen(0, '127.0.0.1', () => ok({
    url: `http://127.0.0.1:${srv.address().port}`, counts, bytes, close: () => srv.close(),
  })));
}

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

// As a user would: node, wallet, every miner, the AI worker; then the Mining tab, where a user
// watches it all with its chart and figures. The 'wallet' scene opens the phrase wallet only and
// leaves the dashboard shown; 'mining' leaves the AI worker off, 'earn' switches on the wallet
// and the AI worker only (to tell which half of the app a cost belongs to).
async function switchOn(app, urls, started, scene, payTo, only) {
  let address = '';
  const want = (what) => only === null || only.includes(what);
  const mining = scene === 'everything' || scene === 'mining';
  if (mining && want('node')) await step('node', () => startOk(app, 'start_node', { archival: false }));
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
  if (scene === 'wallet') {
    await app.click('nav-dash');
    return address;
  }
  if (!mining) {
    await step('AI worker', () => switchOnEarn(app, urls.runner, { timeout: 60000 }));
    await app.click('nav-mining');
    return address;
  }
  const miner = payTo ?? address;
  if (want('miner')) await step('solo miner', () => startOk(app, 'start_solo_miner', { address: miner }));
  if (want('stratum')) await step('stratum bridge', () => startOk(app, 'start_stratum', {}));
  if (want('rigs')) {
    await step('two rigs', async () => {
      await sleep(1000);
      for (const name of ['rig1', 'rig2']) {
        started.push(spawn(join(STANDINS, 'ovrel-rig'), ['--worker', `${miner}.${name}`, '--stratum', '127.0.0.1:5555',
          '--ghs', '0.5'], { stdio: 'ignore' }));
      }
    });
  }
  if (want('pool')) {
    await step('pool engine', () => startOk(app, 'start_pool_miner', { engine: join(STANDINS, 'ovrel-pool-engine'),
      args: ['--algo', 'OVREL', '--pool', 'stratum+tcp://127.0.0.1:5555', '--user', `${miner}.pool`] }));
  }
  if (scene === 'everything') await step('AI worker', () => switchOnEarn(app, urls.runner, { timeout: 60000 }));
  await app.click('nav-mining');
  return address;
}

// An address of another wallet than the app's: the funded address is the first of the phrase the
// app opens, so miners paying it would still pay the wallet.
const OTHER_PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const elsewhere = () => deriveRange(OTHER_PHRASE, 0, 0, 1)[0].addr;

/**
 * Starts the test network (a block a second, rewards to the wallet all the time) and the app
 * `binary` with everything on (or, with `scene: 'wallet'`, a phrase wallet on the dashboard).
 * With `payElsewhere` the miners pay another address than the wallet's, whose coins then stay
 * as they are; with `only` (a list of node, miner, stratum, rigs, pool) only those programs
 * are switched on. Returns the app, the proxy's counts, the address mined to, and
 * `stop()`, which switches everything off and ends every process started here.
 */
export async function startEverything(binary, { scene = 'everything', payElsewhere = false, only = null } = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} is missing: make build`);
  for (const f of [DEVNET, ...['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum', 'ovrel-rig', 'ovrel-pool-engine'].map((n) => join(STANDINS, n))]) {
    if (!existsSync(f)) throw new Error(`${f} is missing: make build`);
  }
  const started = [];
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
  const killStarted = () => {
    for (const p of started) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
  };
  let app;
  try {
    app = await launchApp({ folders, env, binary });
  } catch (e) {
    killStarted();
    proxy.close();
    throw e;
  }
  const stop = async () => {
    await app.eval(`const box = document.getElementById('earn-toggle'); if (box && box.checked) { box.checked = false;
      box.dispatchEvent(new Event('change')); }`).catch(() => {});
    for (const c of ['stop_pool_miner', 'stop_stratum', 'stop_miner', 'stop_node']) await app.invoke(c).catch(() => {});
    await app.close().catch(() => {});
    killStarted();
    proxy.close();
  };
  // Anything still running when the benchmark dies is killed with it.
  process.once('exit', killStarted);
  let address;
  try {
    address = await switchOn(app, urls, started, scene, payElsewhere ? elsewhere() : null, only);
  } catch (e) {
    await stop();
    throw e;
  }
  return { app, urls, folders, proxy, address, stop };
}
