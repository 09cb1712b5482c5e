// A private D-Bus session bus, and the stand-ins a desktop session would bring along: the
// desktop's notification service, a second window to switch to, and the idle sources.
// Everything here runs on this machine only; the bus listens on a unix socket.
import { spawn } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
// Debian's interpreter, where python3-gi lives (another Python on PATH may lack it).
const PYTHON = '/usr/bin/python3';

// Spawns `cmd` and resolves with the child and its first line on stdout once one arrives.
function startWithFirstLine(cmd, args, env, what) {
  const child = spawn(cmd, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const lines = [];
  const waiting = [];
  let buf = '';
  child.stdout.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) {
      const line = buf.slice(0, i);
      buf = buf.slice(i + 1);
      const w = waiting.shift();
      if (w) w.resolve(line); else lines.push(line);
    }
  });
  child.on('exit', (code) => {
    for (const w of waiting.splice(0)) w.reject(new Error(`${what} ended (${code}): ${err.slice(-1000)}`));
  });
  const nextLine = () => new Promise((resolve, reject) => {
    if (lines.length > 0) return resolve(lines.shift());
    if (child.exitCode !== null || child.signalCode !== null) return reject(new Error(`${what} ended: ${err.slice(-1000)}`));
    return waiting.push({ resolve, reject });
  });
  const stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.stdin.end();
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r));
  };
  return { child, nextLine, stop, stderr: () => err };
}

/** A session bus of the test's own: the environment that points a program at it, and `stop`. */
export async function sessionBus() {
  const daemon = startWithFirstLine('dbus-daemon', ['--session', '--nofork', '--print-address=1'], process.env, 'dbus-daemon');
  const address = (await daemon.nextLine()).trim();
  // The accessibility bus would be started on it and outlive the test.
  return { env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: undefined, NO_AT_BRIDGE: '1' }, stop: daemon.stop };
}

/**
 * The desktop's notification service on `busEnv`'s bus: `received()` lists what it was sent
 * ({ summary, body, ... }, oldest first), `click(id)` invokes a notification's default action.
 */
export async function notificationServer(busEnv, recordPath) {
  const p = startWithFirstLine(PYTHON, [`${FIXTURES}notification-server.py`, recordPath],
    { ...process.env, ...busEnv }, 'the notification server');
  const first = await p.nextLine();
  if (first !== 'ready') throw new Error(`the notification server said ${first}: ${p.stderr()}`);
  return {
    received() {
      if (!existsSync(recordPath)) return [];
      return readFileSync(recordPath, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
    },
    async click(id) {
      p.child.stdin.write(`click ${id}\n`);
      return p.nextLine();
    },
    stop: p.stop,
  };
}

/** A second X window: `take()` moves the keyboard focus to it, `give(xid)` to another window. */
export async function otherWindow() {
  const p = startWithFirstLine(PYTHON, [`${FIXTURES}focus-window.py`], process.env, 'the other window');
  const first = await p.nextLine();
  if (!first.startsWith('ready')) throw new Error(`the other window said ${first}: ${p.stderr()}`);
  const ask = async (command) => {
    p.child.stdin.write(`${command}\n`);
    return p.nextLine();
  };
  return { take: () => ask('take'), give: (xid) => ask(`give ${xid}`), stop: p.stop };
}

/** The X id of the top-level window titled `title` (xwininfo from x11-utils). */
export function windowIdOf(title) {
  return new Promise((resolve, reject) => {
    const child = spawn('xwininfo', ['-root', '-tree'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.on('exit', () => {
      const line = out.split('\n').find((l) => l.includes(`"${title}"`));
      const id = line?.trim().split(/\s+/)[0];
      if (id) resolve(id); else reject(new Error(`no window titled ${title}`));
    });
  });
}

/**
 * A session's idle sources on `busEnv`'s bus: `services` among "mutter" (the compositor's idle
 * monitor) and "screensaver"; `idle(ms)` and `lock(on)` change what they answer.
 */
export async function idleServices(busEnv, services) {
  const p = startWithFirstLine(PYTHON, [`${FIXTURES}idle-services.py`, ...services],
    { ...process.env, ...busEnv }, 'the idle services');
  const first = await p.nextLine();
  if (first !== 'ready') throw new Error(`the idle services said ${first}: ${p.stderr()}`);
  const ask = async (command) => {
    p.child.stdin.write(`${command}\n`);
    return p.nextLine();
  };
  return { idle: (ms) => ask(`idle ${ms}`), lock: (on) => ask(`lock ${on ? 1 : 0}`), stop: p.stop };
}
