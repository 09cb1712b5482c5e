// The desktop shell's bridge as page-logic tests need it: `window.ovrel` (here globalThis.ovrel)
// with `invoke(name, args)` and the settings the shell hands over. It must exist before the
// page's modules load, as in the app, so a test calls this before its first `await import()`.
//
//   const bridge = fakeBridge({ settings: { API: 'http://127.0.0.1:9' } });
//   bridge.answers.node_status = { running: true };      // a value to resolve with,
//   bridge.answers.start_node = { error: 'no daemon' };  // { error } to reject with its text,
//   bridge.answers.notify = (args) => Promise.resolve('sent');  // or a function of the args.
//   bridge.calls                                         // every call, in order: { name, args }
//
// A command with no answer is refused as the shell refuses an unknown one, unless `otherwise`
// is set: then it answers every command without an entry, as `otherwise(name, args)`.

/** Loopback addresses where nothing answers: a forgotten fake fails here, never outside. */
export const DEAD_SETTINGS = Object.freeze({ API: 'http://127.0.0.1:9', EXPLORER: 'http://127.0.0.1:9', COORD: 'http://127.0.0.1:9' });

/**
 * Installs the fake bridge and returns it. `timed` adds the time of each call (`at`, from
 * Date.now(), so virtual timers move it) to its record.
 */
export function fakeBridge({ settings = DEAD_SETTINGS, timed = false } = {}) {
  const bridge = {
    calls: [],
    answers: {},
    otherwise: null,
  };
  globalThis.ovrel = Object.freeze({
    invoke(name, args) {
      bridge.calls.push(timed ? { name, args, at: Date.now() } : { name, args });
      const a = bridge.answers[name];
      if (typeof a === 'function') return a(args);
      if (a === undefined) {
        return bridge.otherwise ? bridge.otherwise(name, args) : Promise.reject(`Command ${name} not found`);
      }
      if (a !== null && typeof a === 'object' && 'error' in a) return Promise.reject(a.error);
      return Promise.resolve(a);
    },
    settings: Object.freeze({ ...settings }),
  });
  return bridge;
}
