// Pictures of the real window (WebKitGTK under an X server) at the sizes people use it:
// every screen (Dashboard, Wallet, Mining, Network, Earn) at 1400×900, 1024×700 and 800×600, written to
// build/screenshots/<screen>-<width>x<height>.png for a person to look at.
//
//   make screenshots        (runs this under xvfb-run with a 1400×900 screen)
//
// The window is driven as the desktop tests drive it (WebKitWebDriver, its own data folder),
// against the local test network and its stand-in programs when they are built, so the figures
// are live: a wallet with coins, the solo miner and the stratum bridge with one rig on it. The
// screen is grabbed from the X server (ImageMagick's `import`), not from the page, so what is
// saved is what the window shows. The test network uses fixed loopback ports (stratum 5555):
// on a shared machine run it in a private network namespace, as the desktop tests are run.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp, makeFolders, log } from '../tests/desktop/harness.js';
import { DEVNET, STANDINS, startDevnet } from '../tests/fixtures/devnet/start-devnet.js';
import { addrFromPriv, unhex } from '../ui/core/wallet.js';

const ROOT = new URL('../', import.meta.url).pathname;
const BUILD = join(ROOT, 'build');
const OUT = process.env.OVREL_SCREENSHOT_DIR || join(BUILD, 'screenshots');
const SIZES = [[1400, 900], [1024, 700], [800, 600]];
const SCREENS = ['dash', 'wallet', 'mining', 'network', 'earn'];
const KEY = '0000000000000000000000000000000000000000000000000000000000000002';
const PW = 'Screenshots-9';

if (!process.env.DISPLAY) throw new Error('no X display: run this under xvfb-run (make screenshots)');

const folders = makeFolders();
const chainDir = mkdtempSync(join(tmpdir(), 'ovrel-screenshots-'));
const children = [];
let app;

async function live() {
  const standins = ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum'].every((n) => existsSync(join(STANDINS, n)));
  if (!existsSync(DEVNET) || !standins) {
    log('no local test network built: the screens show an empty app');
    return {};
  }
  for (const name of ['ovreld', 'ovrelctl', 'ovrelminer', 'ovrel-stratum']) {
    symlinkSync(join(STANDINS, name), join(folders.resources, 'bin', name));
  }
  const devnet = await startDevnet({ dataDir: chainDir, blockMs: 500, funds: [[addrFromPriv(unhex(KEY)), 123456789012345]] });
  children.push(devnet.process);
  return {
    OVREL_API: devnet.explorer,
    OVREL_EXPLORER: devnet.explorer,
    OVREL_COORD: devnet.coordinator,
    OVREL_PUBLIC_IP_URL: `${devnet.explorer}/devnet/ip`,
    OVREL_DEVNET_URL: devnet.explorer,
  };
}

async function fill(withNetwork) {
  log('open a wallet');
  await app.click('nav-wallet');
  await app.click('w-show-import');
  await app.eval(`document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY, PW);
  await app.waitForText('toast', 'Wallet imported.', { timeout: 30000 });
  if (!withNetwork) return;
  log('solo miner and stratum bridge with one rig');
  await app.click('nav-mining');
  await app.click('m-gpu-start');
  await app.waitForText('m-sync', 'Synced', { timeout: 60000 });
  await app.click('m-asic-start');
  await app.waitFor("return !document.getElementById('m-stratum-box').hidden", { timeout: 30000 });
  const addr = await app.text('w-addr');
  children.push(spawn(join(STANDINS, 'ovrel-rig'), ['--worker', `${addr}.rig-a`, '--stratum', '127.0.0.1:5555', '--ghs', '1.2'],
    { stdio: 'ignore' }));
  await app.waitFor("return document.getElementById('m-hashrate').textContent !== '0 H/s'", { timeout: 60000 });
  await app.waitFor(`return /\\d/.test(document.getElementById('w-bal').textContent)`, { timeout: 60000 });
}

// The X server learns a new window size after the page does; the grab waits for both.
async function windowIs(width, height) {
  for (let i = 0; i < 100; i++) {
    const tree = execFileSync('xwininfo', ['-root', '-children']).toString();
    if (tree.split('\n').some((l) => l.includes('"OVREL Desktop"') && l.includes(` ${width}x${height}+0+0`))) return;
    await sleep(100);
  }
  throw new Error(`the window did not become ${width}×${height}`);
}

// Waits until the window and the page have the new size and the page has drawn at it, then
// grabs the screen.
async function shoot(width, height, name) {
  await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height}`, { timeout: 10000 });
  await windowIs(width, height);
  await app.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));');
  await sleep(400); // the web process hands its frame to the X server after it has drawn
  const file = join(OUT, `${name}-${width}x${height}.png`);
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+0+0`, '+repage', file]);
  log(file);
}

try {
  mkdirSync(OUT, { recursive: true });
  const env = await live();
  app = await launchApp({ folders, env });
  await fill(Object.keys(env).length > 0);
  for (const [width, height] of SIZES) {
    await app.setRect({ x: 0, y: 0, width, height });
    for (const screen of SCREENS) {
      await app.click(`nav-${screen}`);
      await app.eval('window.scrollTo(0, 0)');
      await shoot(width, height, screen);
    }
  }
} finally {
  await app?.close();
  // The test network saves its ledger as it ends: its folder goes after it.
  await Promise.all(children.map((p) => new Promise((resolve) => {
    if (p.exitCode !== null || p.signalCode !== null) return resolve();
    p.once('exit', resolve);
    p.kill('SIGTERM');
  })));
  folders.remove();
  rmSync(chainDir, { recursive: true, force: true });
}
