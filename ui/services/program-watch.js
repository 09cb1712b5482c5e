// The programs watched from start-up: every mining status and node status goes to the
// restarts, the close question and the resume record; the node's status also tells which mode
// it runs in, so a restart uses the same.
import { sourcesOf } from '../core/mining-state.js';
import { isDesktop } from './bridge.js';
import { closeProgramsSeen } from './close-question.js';
import { programsRunning, startKeepRunning } from './keep-running.js';
import { onMiningStatus } from './mining.js';
import { onSyncStatus } from './node.js';
import { lastStart, noteNodeMode, startAgain, startProgram } from './program-starts.js';
import { resumeAtStart, resumeProgramsSeen } from './resume.js';

/** A reading `{ role: running }` of the mining programs or the node. */
export function programsSeenByWatch(running) {
  programsRunning(running);
  closeProgramsSeen(running);
  resumeProgramsSeen(running, lastStart);
}

let lastAt = null;
onMiningStatus(({ rec, at }) => {
  // A node record alone comes with the same answer again.
  if (rec === null || at === lastAt) return;
  lastAt = at;
  const s = sourcesOf(rec);
  programsSeenByWatch({ miner: s.miner.running, stratum: s.stratum.running, pool: s.pool.running });
});

onSyncStatus((rec) => {
  if (typeof rec?.running !== 'boolean') return;
  if (rec.running) noteNodeMode(rec.mode);
  programsSeenByWatch({ node: rec.running });
});

/** Starts following and, with its switch on, resumes what ran when the app closed. */
export function startProgramWatch() {
  if (!isDesktop) return;
  startKeepRunning(startAgain, (role) => lastStart(role) !== undefined);
  resumeAtStart(startProgram);
}
