// What the explorer's network records read as on the dashboard and the ticker. Pure: records in,
// texts out.
import { fmtDifficulty, fmtHeight } from './format.js';
import { fmtRate } from './hashrate.js';

export const MAINNET = 'ovrel-mainnet';

// The network the explorer names when it is not the main network, so test coins are never taken
// for real ones; null for the main network or a record that names none.
export function testNetworkName(dag) {
  const name = dag?.networkName;
  return typeof name === 'string' && name.trim() !== '' && name !== MAINNET ? name : null;
}

/** The texts of one refresh: difficulty, height, estimated hash rate, and a test network's name. */
export function networkFigures(dag, height) {
  const difficulty = Number(dag.difficulty);
  // A record with a DAA score but no usable difficulty still proves the
  // service answers; its figures are unknown rather than "NaN".
  const known = typeof dag.difficulty !== 'boolean' && dag.difficulty !== null &&
    dag.difficulty !== '' && Number.isFinite(difficulty) && difficulty >= 0;
  const hash = known ? fmtRate(difficulty * 2) : '-';
  return {
    diff: known ? fmtDifficulty(difficulty) : '-', height: fmtHeight(height), hash, testNet: testNetworkName(dag),
  };
}
