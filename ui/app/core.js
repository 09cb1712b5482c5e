// The wallet core and its cryptography (160 KB of it) load on first use: the page opens and
// shows the dashboard without them, and the first wallet operation pays for them once.

let loading = null;

/** The wallet core module, once it has loaded; null before. */
export let core = null;

/** Loads the wallet core (once) and answers it. */
export function loadCore() {
  loading ??= import('../wallet.js').then((m) => {
    core = m;
    return m;
  }, (e) => {
    loading = null; // a failed load may succeed on the next try
    throw e;
  });
  return loading;
}

/** The wallet core where a caller knows it has loaded: a wallet operation came before. */
export function coreNow() {
  if (!core) throw new Error('The wallet core has not loaded yet.');
  return core;
}
