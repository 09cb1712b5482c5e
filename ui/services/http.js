// Page requests with a time limit: a service that never answers must not leave the caller
// waiting, nor requests piling up behind a poll. The limit covers the whole answer, head and
// body: a service that sends its head at once and then one byte at a time would otherwise hold
// the caller for as long as it likes. A body may also be bounded in size. `io` carries fetch and
// the timers, so tests swap in fakes.

/** A body over its size limit; the read stopped there. */
export class BodyTooLarge extends Error {
  constructor(maxBytes) {
    super(`The answer is larger than ${maxBytes} bytes`);
    this.name = 'BodyTooLarge';
  }
}

// A promise that fails once `signal` aborts, so a read that ignores the signal is not waited for.
function abortedBy(signal) {
  const p = new Promise((_resolve, reject) => {
    const fail = () => reject(new DOMException('The request was aborted', 'AbortError'));
    if (signal.aborted) fail();
    else signal.addEventListener('abort', fail, { once: true });
  });
  p.catch(() => {});
  return p;
}

/**
 * The body of `res` as text, failing with BodyTooLarge past `maxBytes` and with an AbortError
 * once `signal` aborts; the body stream is cancelled either way.
 */
export async function boundedText(res, maxBytes, signal) {
  const aborted = abortedBy(signal);
  const declared = Number(res.headers?.get?.('content-length'));
  if (Number.isFinite(declared) && declared > maxBytes) {
    res.body?.cancel?.().catch(() => {});
    throw new BodyTooLarge(maxBytes);
  }
  const reader = res.body?.getReader?.();
  if (!reader) {
    const text = await Promise.race([res.text(), aborted]);
    if (new TextEncoder().encode(text).length > maxBytes) throw new BodyTooLarge(maxBytes);
    return text;
  }
  const decoder = new TextDecoder();
  let size = 0;
  let text = '';
  try {
    for (;;) {
      const { done, value } = await Promise.race([reader.read(), aborted]);
      if (done) break;
      size += value.byteLength;
      if (size > maxBytes) throw new BodyTooLarge(maxBytes);
      text += decoder.decode(value, { stream: true });
    }
  } catch (e) {
    reader.cancel().catch(() => {});
    throw e;
  }
  return text + decoder.decode();
}

/**
 * One request within `ms` for the whole answer: {status, text}. Fails with `timeoutError()` when
 * the limit passes, with BodyTooLarge past `maxBytes`, or with the network's own error.
 */
export async function fetchWithin(io, url, init, { ms, maxBytes = Infinity, timeoutError }) {
  const ctl = new AbortController();
  let timedOut = false;
  const timer = io.setTimeout(() => {
    timedOut = true;
    ctl.abort();
  }, ms);
  try {
    const res = await Promise.race([io.fetch(url, { ...init, signal: ctl.signal }), abortedBy(ctl.signal)]);
    return { status: res.status, text: await boundedText(res, maxBytes, ctl.signal) };
  } catch (e) {
    throw timedOut ? timeoutError() : e;
  } finally {
    io.clearTimeout(timer);
  }
}

/** The body text of a request, or an error naming the limit when no whole answer came within `ms`. */
export async function fetchText(io, url, init, ms) {
  const answer = await fetchWithin(io, url, init, { ms, timeoutError: () => new Error(`No answer within ${ms} ms`) });
  return answer.text;
}
