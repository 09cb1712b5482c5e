// The .deb that `make package` builds, checked the way a user's system would meet it: what it
// holds and depends on, whether the desktop's validators accept its entry and metainfo, and the
// executable unpacked into a throw-away root (`dpkg -x`), which must answer --version and --help
// without a display and, under the X server, find its resource folder in the installed layout.
//
// OVREL_BUILD names the build folder (default: build); the package is the one of the version
// in CMakeLists.txt. Runs under xvfb-run (`make test-package`).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const REPO = new URL('../../', import.meta.url).pathname;
const BUILD = resolve(REPO, process.env.OVREL_BUILD || 'build');
const VERSION = readFileSync(join(REPO, 'CMakeLists.txt'), 'utf8').match(/project\(\S+ VERSION (\S+)/)[1];
const ARCH = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
const DEB = join(BUILD, `ovrel-desktop_${VERSION}_${ARCH}.deb`);

const APP_ID = 'org.ovrel.desktop';
const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256, 512];
const RESOURCES = 'usr/lib/ovrel-desktop';

// The harness reads the binary's path when it is imported.
const root = mkdtempSync(join(tmpdir(), 'ovrel-package-'));
process.env.OVREL_BINARY = join(root, 'usr/bin/ovrel-desktop');
const { launchApp, makeFolders, pidsOf, eventually, log } = await import('../desktop/harness.js');

before(() => {
  log(`unpack ${DEB}`);
  execFileSync('dpkg', ['-x', DEB, root]);
});
after(() => rmSync(root, { recursive: true, force: true }));

function run(cmd, args, env = process.env) {
  const r = spawnSync(cmd, args, { encoding: 'utf8', env });
  return { status: r.status, out: (r.stdout || '') + (r.stderr || ''), stdout: r.stdout || '' };
}

// A PNG's own width and height, from its header chunk.
function pngSize(path) {
  const b = readFileSync(path);
  assert.equal(b.toString('latin1', 1, 4), 'PNG', `${path} is not a PNG`);
  return [b.readUInt32BE(16), b.readUInt32BE(20)];
}

// "Key=value" lines of the [Desktop Entry] group.
function desktopEntry(text) {
  const entry = {};
  for (const line of text.split('\n')) {
    const m = line.match(/^([A-Za-z]+)=(.*)$/);
    if (m) entry[m[1]] = m[2];
  }
  return entry;
}

// The app's top-level window as the X server lists it: GDK's own 10x10 leader window shares its
// title, but docks group by the window the user sees.
function mainWindow() {
  const tree = run('xwininfo', ['-root', '-tree']).out;
  const windows = [...tree.matchAll(/^\s*(0x[0-9a-f]+) "OVREL Desktop": \("([^"]*)" "([^"]*)"\)\s+(\d+)x(\d+)/gm)]
    .map(([, id, instance, cls, w, h]) => ({ id, instance, class: cls, width: Number(w), height: Number(h) }))
    .filter((w) => w.width >= 720 && w.height >= 560);
  assert.equal(windows.length, 1, tree);
  return windows[0];
}

test('the package: name, version, dependencies and files', () => {
  log('control fields');
  const field = (name) => execFileSync('dpkg-deb', ['-f', DEB, name], { encoding: 'utf8' }).trim();
  assert.equal(field('Package'), 'ovrel-desktop');
  assert.equal(field('Version'), VERSION);
  assert.equal(field('Architecture'), ARCH);
  assert.match(field('Maintainer'), /^.+ <[^@\s]+@[^@\s]+>$/);
  assert.match(field('Description'), /Ovrel/);
  // Computed from what the executable links, each with the version it needs.
  const depends = field('Depends');
  for (const lib of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libcurl4', 'libstdc++6'])
    assert.match(depends, new RegExp(`(^|, )${lib.replace(/[.+]/g, '\\$&')} \\(>= `), `${lib} in ${depends}`);

  log('exactly the app: no tests, no fakes, no local network');
  const listing = execFileSync('dpkg-deb', ['-c', DEB], { encoding: 'utf8' }).trim().split('\n');
  const entries = listing.map((l) => {
    const [mode, owner, , , , path] = l.split(/\s+/);
    return { mode, owner, path: path.replace(/^\.\//, '') };
  });
  const files = entries.filter((e) => e.mode[0] === '-').map((e) => e.path).sort();
  const expected = [
    'usr/bin/ovrel-desktop',
    `${RESOURCES}/README`,
    `usr/share/applications/${APP_ID}.desktop`,
    `usr/share/metainfo/${APP_ID}.metainfo.xml`,
    `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
    ...ICON_SIZES.map((s) => `usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`),
    'usr/share/doc/ovrel-desktop/copyright',
    'usr/share/doc/ovrel-desktop/changelog.gz',
    'usr/share/man/man1/ovrel-desktop.1.gz',
  ].sort();
  assert.deepEqual(files, expected);
  assert.ok(entries.some((e) => e.mode[0] === 'd' && e.path === `${RESOURCES}/bin/`), 'bin/ ships as an empty folder');

  log('owned by root, executable only where it should be');
  for (const e of entries) {
    assert.equal(e.owner, 'root/root', e.path);
    const want = e.mode[0] === 'd' || e.path === 'usr/bin/ovrel-desktop' ? 'rwxr-xr-x' : 'rw-r--r--';
    assert.equal(e.mode.slice(1), want, e.path);
  }
});

test('lintian finds nothing to say: licence, changelog and manual page are in place', () => {
  log('lintian');
  const l = run('lintian', ['--fail-on', 'error,warning', '--no-tag-display-limit', DEB]);
  assert.equal(l.status, 0, l.out);
  assert.doesNotMatch(l.out, /^[EW]: /m, l.out);

  log('the copyright file is the licence in the machine-readable form, for this version');
  const copyright = readFileSync(join(root, 'usr/share/doc/ovrel-desktop/copyright'), 'utf8');
  assert.match(copyright, /^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m);
  assert.match(copyright, /^Copyright: \d{4} The OVREL Desktop developers$/m);
  assert.ok(readFileSync(join(REPO, 'LICENSE'), 'utf8').startsWith('MIT License'));
  const changelog = execFileSync('zcat', [join(root, 'usr/share/doc/ovrel-desktop/changelog.gz')], { encoding: 'utf8' });
  assert.equal(changelog.split('\n')[0], `ovrel-desktop (${VERSION}) unstable; urgency=medium`);

  log('the manual page is the program\'s own --help');
  const man = execFileSync('zcat', [join(root, 'usr/share/man/man1/ovrel-desktop.1.gz')], { encoding: 'utf8' });
  for (const word of ['OVREL_API', 'XDG_DATA_HOME', VERSION]) assert.ok(man.includes(word), `the manual page mentions ${word}`);
});

test('the desktop entry, the metainfo and the icons', () => {
  const desktopFile = join(root, `usr/share/applications/${APP_ID}.desktop`);
  const metainfo = join(root, `usr/share/metainfo/${APP_ID}.metainfo.xml`);

  log('desktop-file-validate');
  const d = run('desktop-file-validate', [desktopFile]);
  assert.equal(d.status, 0, d.out);
  assert.doesNotMatch(d.out, /error:/, d.out);

  log('appstreamcli validate');
  const a = run('appstreamcli', ['validate', '--no-net', metainfo]);
  assert.equal(a.status, 0, a.out);

  log('the entry starts the installed program with the installed icon');
  const entry = desktopEntry(readFileSync(desktopFile, 'utf8'));
  assert.equal(entry.Name, 'OVREL Desktop');
  // %u: a payment link the desktop opens with the app arrives as its one argument.
  assert.equal(entry.Exec, 'ovrel-desktop %u');
  assert.ok(existsSync(join(root, 'usr/bin', entry.Exec.split(' ')[0])));
  assert.deepEqual(entry.MimeType.split(';').filter(Boolean), ['x-scheme-handler/ovrel']);
  assert.equal(entry.Icon, APP_ID);
  assert.deepEqual(entry.Categories.split(';').filter(Boolean), ['Finance', 'Network']);

  log('the metainfo names this version and this entry');
  const xml = readFileSync(metainfo, 'utf8');
  assert.match(xml, new RegExp(`<release version="${VERSION.replaceAll('.', '\\.')}" date="\\d{4}-\\d\\d-\\d\\d"/>`));
  assert.match(xml, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
  assert.match(xml, /<metadata_license>CC0-1\.0<\/metadata_license>/);
  assert.match(xml, /<project_license>MIT<\/project_license>/);

  log('each icon is the size its folder says');
  for (const s of ICON_SIZES)
    assert.deepEqual(pngSize(join(root, `usr/share/icons/hicolor/${s}x${s}/apps/${APP_ID}.png`)), [s, s], `${s}x${s}`);
  assert.equal(readFileSync(join(root, `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`), 'utf8'),
    readFileSync(join(REPO, 'ui/logo.svg'), 'utf8'));
});

test('--version and --help answer without a display', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const exe = process.env.OVREL_BINARY;
  for (const args of [['--version'], ['-V'], ['--display=:999', '--version']]) {
    const r = run(exe, args, env);
    assert.equal(r.status, 0, r.out);
    assert.equal(r.stdout, `OVREL Desktop ${VERSION}\n`, args.join(' '));
  }
  const help = run(exe, ['--help'], env);
  assert.equal(help.status, 0, help.out);
  for (const word of ['--version', '--help', 'OVREL_API', 'OVREL_EXPLORER', 'OVREL_COORD', 'OVREL_PUBLIC_IP_URL',
    'OVREL_RESOURCE_DIR', 'XDG_DATA_HOME'])
    assert.ok(help.stdout.includes(word), `--help mentions ${word}`);

  log('without a display and without those options it fails with a message, not a crash');
  const none = run(exe, [], env);
  assert.equal(none.status, 101, none.out);
  assert.match(none.out, /error while running the application/);
});

test('unpacked, it opens its page, answers commands and runs programs from its resource folder', async () => {
  const bin = join(root, RESOURCES, 'bin');
  const daemon = join(bin, 'ovreld');
  copyFileSync(new URL('../fixtures/fake-ovreld', import.meta.url), daemon);
  chmodSync(daemon, 0o755);
  const folders = makeFolders();
  const desktopFile = join(root, `usr/share/applications/${APP_ID}.desktop`);
  const entry = desktopEntry(readFileSync(desktopFile, 'utf8'));

  log('launch the unpacked executable with no resource folder given');
  const app = await launchApp({ folders, env: { OVREL_RESOURCE_DIR: undefined } });
  try {
    assert.equal(await app.eval('return location.href'), 'ovrel://app/index.html');

    log('the bridge answers');
    const answer = await app.invoke('mining_status');
    assert.ok('value' in answer || typeof answer.rejected === 'string', JSON.stringify(answer));

    log('the node starts from <root>/usr/lib/ovrel-desktop/bin');
    assert.deepEqual(await app.invoke('start_node', { archival: false }), { value: 'started' });
    assert.ok(await eventually(async () => (await pidsOf(daemon)).length === 1), 'the daemon runs');
    const nodeLog = join(folders.appData, 'logs', 'node.log');
    assert.ok(await eventually(() => existsSync(nodeLog) && readFileSync(nodeLog, 'utf8').includes('fake-ovreld args:')),
      'the daemon writes into the data folder');
    assert.deepEqual(await app.invoke('stop_node'), { value: 'stopped' });

    log('the window carries the class the launcher expects, and an icon');
    const main = mainWindow();
    assert.deepEqual([main.instance, main.class], [APP_ID, entry.StartupWMClass]);
    const icon = run('xprop', ['-id', main.id, '-len', '8', '_NET_WM_ICON']);
    assert.match(icon.out, /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(256 x 256\)/, icon.out);
  } finally {
    await app.close();
    assert.ok(await eventually(async () => (await pidsOf(daemon)).length === 0), 'nothing left running');
    folders.remove();
  }
  assert.ok(statSync(bin).isDirectory());
});
