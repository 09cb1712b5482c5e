// The readings the autopilot pauses on, from the real application under the X server: the
// session's idle time (the X server's screen-saver extension; key presses sent with xdotool
// start it again), another window in full screen (the window manager's part played with
// xprop), and the graphics cards' sensors from a fake hwmon tree and a fake vendor tool. Then
// on an X server without the screen-saver extension, as a Wayland session looks to the app:
// the compositor's idle monitor, the screen saver, and neither.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp, useFolders, log } from './harness.js';
import { idleServices, otherWindow, sessionBus, windowIdOf } from './session-bus.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));

const folders = useFolders();
let bus, app, other, smiFile;

before(async () => {
  cpSync(join(FIXTURES, 'hwmon'), join(folders.base, 'drm'), { recursive: true });
  smiFile = join(folders.base, 'smi.csv');
  writeFileSync(smiFile, '79, 180.5, Test Card\n');
  // A bus with no idle monitor and no screen saver on it: only the X server can tell.
  bus = await sessionBus();
  app = await launchApp({
    folders,
    env: {
      ...bus.env,
      OVREL_HWMON_DIR: join(folders.base, 'drm'),
      OVREL_NVIDIA_SMI: join(FIXTURES, 'fake-nvidia-smi'),
      FAKE_SMI_FILE: smiFile,
    },
  });
});

after(async () => {
  await other?.stop();
  await app?.close();
  await bus?.stop();
});

const invoke = async (name) => {
  const r = await app.invoke(name, {});
  assert.ok(!r.rejected, `${name}: ${JSON.stringify(r)}`);
  return r.value;
};
const xprop = (...args) => execFileSync('xprop', args);

test('idle time, full screen and GPU sensors as the app reads them', async () => {
  log('idle: the X server counts, and a key press starts the count again');
  await sleep(1500);
  const quiet = await invoke('session_idle');
  assert.equal(quiet.source, 'x11');
  assert.equal(quiet.locked, false, 'no screen saver on this bus: not locked');
  assert.ok(quiet.idle_ms >= 1000, `idle ${quiet.idle_ms} ms`);
  execFileSync('xdotool', ['key', 'shift']);
  const touched = await invoke('session_idle');
  assert.ok(touched.idle_ms < quiet.idle_ms && touched.idle_ms < 1000, `after a key: ${touched.idle_ms} ms`);

  log('full screen: only another program\'s active window in full screen counts');
  assert.deepEqual(await invoke('fullscreen_app'), { fullscreen: false, source: 'none' }, 'no window manager names an active window');
  other = await otherWindow();
  const otherId = await windowIdOf('other window');
  const ourId = await windowIdOf('OVREL Desktop');
  xprop('-root', '-f', '_NET_ACTIVE_WINDOW', '32x', '-set', '_NET_ACTIVE_WINDOW', otherId);
  assert.deepEqual(await invoke('fullscreen_app'), { fullscreen: false, source: 'x11' });
  xprop('-id', otherId, '-f', '_NET_WM_STATE', '32a', '-set', '_NET_WM_STATE', '_NET_WM_STATE_FULLSCREEN');
  assert.deepEqual(await invoke('fullscreen_app'), { fullscreen: true, source: 'x11' });
  xprop('-id', ourId, '-f', '_NET_WM_STATE', '32a', '-set', '_NET_WM_STATE', '_NET_WM_STATE_FULLSCREEN');
  xprop('-root', '-f', '_NET_ACTIVE_WINDOW', '32x', '-set', '_NET_ACTIVE_WINDOW', ourId);
  assert.deepEqual(await invoke('fullscreen_app'), { fullscreen: false, source: 'x11' }, 'our own full screen');
  xprop('-root', '-f', '_NET_ACTIVE_WINDOW', '32x', '-set', '_NET_ACTIVE_WINDOW', '0xdead01');
  assert.deepEqual(await invoke('fullscreen_app'), { fullscreen: false, source: 'x11' }, 'an active window that is gone');
  xprop('-root', '-remove', '_NET_ACTIVE_WINDOW');

  log('sensors: the hwmon cards and the vendor tool\'s card');
  const s = await invoke('gpu_sensors');
  assert.deepEqual(s.gpus.map((g) => [g.source, g.card, g.temp_c, g.power_w]), [
    ['hwmon', 'card0', 67, 143.25], ['hwmon', 'card1', 54.5, 30], ['nvidia-smi', 'Test Card', 79, 180.5]]);
  assert.equal(s.temp_c, 79);
  writeFileSync(join(folders.base, 'drm', 'card1', 'device', 'hwmon', 'hwmon5', 'temp1_input'), '90000\n');
  assert.equal((await invoke('gpu_sensors')).temp_c, 90, 'read anew on every call');
});

// An X server of this test's own, without the screen-saver extension.
async function bareXServer() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-extension', 'MIT-SCREEN-SAVER', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    x.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    x.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => new Promise((r) => { x.once('exit', r); x.kill('SIGTERM'); }) };
}

test('without the X server\'s count: the compositor\'s idle monitor, then the screen saver, then none', async (t) => {
  const x = await bareXServer();
  const bus2 = await sessionBus();
  const folders2 = useFolders(t);
  let services = await idleServices(bus2.env, ['mutter', 'screensaver']);
  const app2 = await launchApp({ folders: folders2, env: { ...bus2.env, DISPLAY: x.display, XAUTHORITY: undefined } });
  const idle = async () => {
    const r = await app2.invoke('session_idle', {});
    assert.ok(!r.rejected, JSON.stringify(r));
    return r.value;
  };
  try {
    log('the compositor answers first, the screen saver tells the lock');
    await services.idle(4200);
    assert.deepEqual(await idle(), { source: 'mutter', idle_ms: 4200, locked: false });
    await services.lock(true);
    assert.deepEqual(await idle(), { source: 'mutter', idle_ms: 4200, locked: true });
    await services.stop();

    log('the screen saver alone: its seconds');
    services = await idleServices(bus2.env, ['screensaver']);
    await services.idle(61500);
    assert.deepEqual(await idle(), { source: 'screensaver', idle_ms: 61000, locked: false });
    await services.stop();
    services = null;

    log('no source: the app says so');
    assert.deepEqual(await idle(), { source: 'none', idle_ms: null, locked: false });
  } finally {
    await services?.stop();
    await app2.close();
    await bus2.stop();
    await x.stop();
  }
});
