// Requests to a model runner on this machine. In the desktop application they go through the
// native relay (the runner need not allow a page's requests); in a browser, directly, under
// the relay's own limits.
import { isDesktop } from './bridge.js';
import { fetchText } from './http.js';

export const RUNNER_GET_MS = 10000;
export const RUNNER_POST_MS = 180000;

function bearer(key) {
  return key ? { Authorization: `Bearer ${key}` } : {};
}

/** GET to a model runner, its answer parsed as JSON. */
export async function runnerGet(io, url, key) {
  if (isDesktop) {
    return JSON.parse(await io.invoke('local_http', { method: 'GET', url, body: '', auth: key ?? null }));
  }
  return JSON.parse(await fetchText(io, url, { headers: bearer(key) }, RUNNER_GET_MS));
}

/** POST of `obj` as JSON to a model runner, its answer parsed as JSON. */
export async function runnerPost(io, url, obj, key) {
  const body = JSON.stringify(obj);
  if (isDesktop) {
    return JSON.parse(await io.invoke('local_http', { method: 'POST', url, body, auth: key ?? null }));
  }
  const headers = { 'Content-Type': 'application/json', ...bearer(key) };
  return JSON.parse(await fetchText(io, url, { method: 'POST', headers, body }, RUNNER_POST_MS));
}
