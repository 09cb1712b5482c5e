// The page's clock for waits that last minutes (restarts of programs). Under a WebDriver
// session only, tests can move it forward so that an hour of restarts takes seconds; the
// installed app never exposes that hook.

let skew = 0;

/** Milliseconds since the epoch, as the page's services count them. */
export function now() {
  return Date.now() + skew;
}

if (globalThis.navigator?.webdriver === true) {
  globalThis.ovrelTestClock = Object.freeze({
    advance(ms) {
      if (Number.isFinite(ms) && ms > 0) skew += ms;
      return now();
    },
  });
}
