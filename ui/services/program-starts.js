// Starting a program again as it was last started: the mining programs through the mining
// service, which remembers their settings; the node in the mode it last ran in.
import { invoke } from './bridge.js';
import { startAsked } from './desktop-notifications.js';
import { lastStart as miningLastStart, startRole } from './mining.js';

let nodeArgs;

/** The node's start for a mode of node_status: the command and its arguments. */
export function nodeStart(mode) {
  if (mode === 'public-pruned') return ['start_network_node', { archival: false }];
  if (mode === 'public-archival') return ['start_network_node', { archival: true }];
  return ['start_node', { archival: false }];
}

/** The node runs in `mode`: a start again uses the same one. */
export function noteNodeMode(mode) {
  if (typeof mode === 'string' && mode !== '') nodeArgs = { mode };
}

/** Starts `role` with `args` (the node with `{ mode }`); rejects with the native error. */
export async function startProgram(role, args = {}) {
  if (role !== 'node') return startRole(role, args);
  const [command, commandArgs] = nodeStart(args?.mode);
  startAsked('node');
  const answer = await invoke(command, commandArgs);
  noteNodeMode(args?.mode);
  return answer;
}

/** The settings `role` was last started with, or undefined. */
export function lastStart(role) {
  return role === 'node' ? nodeArgs : miningLastStart(role);
}

/** Starts `role` again with its last settings; one never started in this run cannot be. */
export function startAgain(role) {
  const args = lastStart(role);
  if (args === undefined) return Promise.reject(new Error('its settings are not known'));
  return startProgram(role, args);
}
