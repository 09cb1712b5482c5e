// What the tests on the app's own process share: finding it, and the fake programs it runs.
import { readdirSync, readFileSync, mkdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BINARY } from './harness.js';

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));

// The pid of the app itself (not its wrapper, WebKit's helpers or its children) for `folders`.
export async function appPid(folders) {
  const needle = `XDG_DATA_HOME=${folders.dataHome}`;
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const argv0 = readFileSync(`/proc/${d}/cmdline`, 'utf8').split('\0')[0];
      const state = readFileSync(`/proc/${d}/stat`, 'utf8').split(') ')[1]?.[0];
      if (argv0 !== BINARY || state === 'Z') continue;
      if (readFileSync(`/proc/${d}/environ`, 'utf8').split('\0').includes(needle)) return Number(d);
    } catch { /* gone meanwhile */ }
  }
  return null;
}

// The node and the solo miner as fakes, and a pool engine behind a start script (outside bin/,
// where a user keeps it).
export function installFakes(folders) {
  folders.install('ovreld', readFileSync(join(FIXTURES, 'fake-ovreld'), 'utf8'));
  symlinkSync(join(FIXTURES, 'fake-ovrelminer'), join(folders.resources, 'bin', 'ovrelminer'));
  mkdirSync(join(folders.base, 'engines'), { recursive: true });
  const startScript = join(folders.base, 'engines', 'start-other-miner');
  symlinkSync(join(FIXTURES, 'fake-pool-engine-start'), startScript);
  return { startScript };
}

// Ends the WebDriver of an app whose process is already gone: asking the driver to close a window
// nobody shows would wait for its own time limit.
export async function dropDriver(app) {
  if (app.driver.exitCode !== null) return;
  app.driver.kill('SIGTERM');
  await new Promise((r) => (app.driver.exitCode !== null ? r() : app.driver.once('exit', r)));
}
