// The wallet core's long computations, run in a Web Worker so the page keeps answering clicks
// while a scan derives keys and a payment signs hundreds of inputs. The operations are those of
// ops.js; each message carries an `id`. Messages out: { id, progress: [done, total] } while
// signing, then { id, value } or { id, error } with the core's own message, which the page
// shows to the user.
import * as core from '../wallet.js';
import { runOp, walletOps } from './ops.js';

const OPS = walletOps(core);

self.addEventListener('message', ({ data }) => {
  const id = data?.id;
  try {
    const value = runOp(OPS, data, (done, total) => self.postMessage({ id, progress: [done, total] }));
    self.postMessage({ id, value });
  } catch (e) {
    self.postMessage({ id, error: String(e?.message ?? e) });
  }
});
