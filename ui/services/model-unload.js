// Hands the GPU back from the AI worker: asks the model runner the worker uses to unload its
// model, so the card's memory is free before a miner starts on it. A separate request: the
// worker's chat requests stay as they are, and the next task loads the model again.
import { unloadRequest } from '../core/earn.js';
import { earnRunner, earnState, io } from './earn.js';
import { runnerPost } from './runner.js';

/** True when the runner was asked (it may still refuse), false where there is nothing to ask. */
export async function unloadModel() {
  const { runner, base, token } = earnRunner();
  const req = unloadRequest(runner, earnState().earnModel);
  if (!req) return false;
  await runnerPost(io, base + req.path, req.body, token);
  return true;
}
