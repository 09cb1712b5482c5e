// temporary: attach heaptrack to the program with everything on, for HEAP_MINUTES
import { setTimeout as sleep } from 'node:timers/promises';
import { spawn } from 'node:child_process';
import { basename } from 'node:path';
import { BINARY } from '../tests/desktop/harness.js';
import { processesOf, startEverything, underXvfb } from './everything-on.js';
underXvfb(import.meta.url);
const on = await startEverything(BINARY);
try {
  const pids = processesOf(on.app.driver.pid, basename(BINARY));
  await sleep(60000);
  const ht = spawn('heaptrack', ['-p', String(pids.program)], { cwd: '/work/wt/heap', stdio: ['ignore', 'inherit', 'inherit'] });
  await sleep(Number(process.env.HEAP_MINUTES || 20) * 60000);
  process.kill(pids.program, 'SIGTERM');
  await new Promise((r) => { ht.on('exit', r); setTimeout(r, 60000); });
} finally { await on.stop(); }
process.exit(0);
