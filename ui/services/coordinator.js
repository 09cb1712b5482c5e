// Requests to the Earn coordinator, with the page's own requests to `io.coord`.
import { fetchText } from './http.js';

// A coordinator that never answers must not leave requests piling up behind
// the 1.5-second ticks.
export const COORD_TIMEOUT_MS = 15000;

export function coordGet(io, path) {
  return fetchText(io, io.coord + path, {}, COORD_TIMEOUT_MS).then((t) => JSON.parse(t));
}

export function coordPost(io, path, obj) {
  const init = { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(obj) };
  return fetchText(io, io.coord + path, init, COORD_TIMEOUT_MS).then((t) => JSON.parse(t));
}
