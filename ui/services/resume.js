// "Resume mining when the app starts": the programs that run, and what each was started with,
// are kept in the page's storage as they change, so the record holds what ran when the app
// closed. At the next start, with the switch on, they start again: the node at once, the
// miners once a wallet is open, since their rewards need one.
import { RESUME_KEY } from './storage-keys.js';
import { switches } from './autopilot-switches.js';
import { accountReady, onAccountChange } from './account.js';

export const RESUME_ORDER = Object.freeze(['node', 'stratum', 'miner', 'pool']);
const NEEDS_WALLET = new Set(['stratum', 'miner', 'pool']);

function readRecord() {
  try {
    const v = JSON.parse(globalThis.localStorage?.getItem(RESUME_KEY) ?? 'null');
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  } catch {
    return {};
  }
}

function writeRecord(r) {
  try {
    globalThis.localStorage?.setItem(RESUME_KEY, JSON.stringify(r));
  } catch {
    // Not remembered: the next start resumes nothing.
  }
}

/** What a saved record starts again, in order: `[{ role, args }]`, known roles with settings only. */
export function resumePlan(saved) {
  if (!saved || typeof saved !== 'object') return [];
  return RESUME_ORDER.filter((r) => saved[r] && typeof saved[r] === 'object').map((r) => ({ role: r, args: saved[r] }));
}

// Read once, before the first reading of this run overwrites it.
const atStart = readRecord();
let record = Object.fromEntries(resumePlan(atStart).map((p) => [p.role, p.args]));

/**
 * A reading of which programs run, `{ role: running }`, with `argsOf(role)` the settings each
 * was started with. A running program with known settings is kept; a stopped one is dropped.
 */
export function resumeProgramsSeen(running, argsOf) {
  let changed = false;
  for (const [r, on] of Object.entries(running)) {
    if (!RESUME_ORDER.includes(r) || typeof on !== 'boolean') continue;
    const args = on ? argsOf(r) : undefined;
    if (on && args && typeof args === 'object') {
      if (JSON.stringify(record[r]) !== JSON.stringify(args)) {
        record = { ...record, [r]: args };
        changed = true;
      }
    } else if (!on && r in record) {
      const { [r]: _gone, ...rest } = record;
      record = rest;
      changed = true;
    }
  }
  if (changed) writeRecord(record);
}

/**
 * At start-up: with the switch on, starts what ran when the app closed through `start(role,
 * args)`; the miners wait for an open wallet. Answers the roles it will start.
 */
export function resumeAtStart(start) {
  if (!switches().resumeStart) return [];
  const plan = resumePlan(atStart);
  const run = (items) => {
    for (const { role, args } of items) {
      Promise.resolve()
        .then(() => start(role, args))
        .catch((e) => console.error(`resume ${role}:`, e));
    }
  };
  run(plan.filter((p) => !NEEDS_WALLET.has(p.role)));
  const later = plan.filter((p) => NEEDS_WALLET.has(p.role));
  if (later.length > 0) {
    if (accountReady()) run(later);
    else {
      let done = false;
      onAccountChange((_acct, what) => {
        if (done || what !== 'open') return;
        done = true;
        run(later);
      });
    }
  }
  return plan.map((p) => p.role);
}
