// Running work in the background and waiting: no DOM, only the engine's timers.

/** Runs a promise (or anything) to its end in the background, logging a failure. */
export function detach(p) {
  if (p && typeof p.catch === 'function') p.catch((e) => console.error(e));
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
