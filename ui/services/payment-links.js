// Payment links handed to the desktop app (on its command line, or by a later launch the
// running window took over). The shell keeps them until the page takes them, and fires a bare
// event when more arrive; an ordinary browser has none. Links the shell could not keep (too long
// to be a request, or pushed out by a burst of newer ones) come as counts, so the window can say
// that they were lost instead of losing them without a word.
import { invoke } from './bridge.js';
import { MAX_LINK_LENGTH } from '../core/payment-link.js';

export const LINKS_EVENT = 'ovrel-payment-links';

const count = (v) => (Number.isSafeInteger(v) && v > 0 ? v : 0);

/**
 * What the shell answered, read defensively: {links, tooLong, tooMany, kept}. A bare list (a
 * shell that reports no losses) is the links alone.
 */
export function readTaken(answer) {
  const list = Array.isArray(answer) ? answer : answer?.links;
  return {
    links: Array.isArray(list) ? list.filter((l) => typeof l === 'string') : [],
    tooLong: count(answer?.too_long),
    tooMany: count(answer?.too_many),
    kept: count(answer?.kept),
  };
}

const plural = (n, one, many) => (n === 1 ? one : many);

/** The sentences that tell the user which links never reached the page; [] when none were lost. */
export function lostLinksLines({ tooLong, tooMany, kept }) {
  const lines = [];
  if (tooLong > 0) {
    lines.push(`${tooLong} payment ${plural(tooLong, 'link was', 'links were')} refused: longer than ` +
      `${MAX_LINK_LENGTH} characters, too long to be a payment request.`);
  }
  if (tooMany > 0) {
    const keep = kept > 0 ? `only the latest ${kept} are kept` : 'only the latest are kept';
    lines.push(`${tooMany} payment ${plural(tooMany, 'link was', 'links were')} not opened: too many arrived at ` +
      `once and ${keep}. Open ${plural(tooMany, 'it', 'them')} again if you still mean to pay.`);
  }
  return lines;
}

/** The links waiting for the page, oldest first, with the counts of those lost; each is answered once. */
export async function takePaymentLinks() {
  if (!invoke) return readTaken([]);
  try {
    return readTaken(await invoke('take_payment_links'));
  } catch {
    return readTaken([]);
  }
}

/**
 * Calls `fn(link)` for every link, those waiting now and those that arrive later, and
 * `onLost(lines)` with the sentences of `lostLinksLines` whenever some never reached the page.
 */
export function followPaymentLinks(fn, onLost = () => {}) {
  if (!invoke) return;
  let taking = Promise.resolve();
  // One take after another, so the links keep their order.
  const drain = () => {
    taking = taking.then(takePaymentLinks).then((taken) => {
      const lost = lostLinksLines(taken);
      if (lost.length > 0) {
        try {
          onLost(lost);
        } catch (e) {
          console.error(e);
        }
      }
      for (const link of taken.links) {
        try {
          fn(link);
        } catch (e) {
          console.error(e);
        }
      }
    });
    return taking;
  };
  globalThis.addEventListener?.(LINKS_EVENT, () => { drain(); });
  return drain();
}
