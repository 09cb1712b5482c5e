// Page requests with a time limit: a service that never answers must not leave the caller
// waiting, nor requests piling up behind a poll. `io` carries fetch and the timers, so tests
// swap in fakes.

/** The body text of a request, or an error naming the limit when no answer came within `ms`. */
export async function fetchText(io, url, init, ms) {
  const ctl = new AbortController();
  let timedOut = false;
  const timer = io.setTimeout(() => {
    timedOut = true;
    ctl.abort();
  }, ms);
  try {
    const res = await io.fetch(url, { ...init, signal: ctl.signal });
    return await res.text();
  } catch (e) {
    throw timedOut ? new Error(`No answer within ${ms} ms`) : e;
  } finally {
    io.clearTimeout(timer);
  }
}
