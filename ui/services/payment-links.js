// Payment links handed to the desktop app (on its command line, or by a later launch the
// running window took over). The shell keeps them until the page takes them, and fires a bare
// event when more arrive; an ordinary browser has none.
import { invoke } from './bridge.js';

export const LINKS_EVENT = 'ovrel-payment-links';

/** The links waiting for the page, oldest first; each is answered once. */
export async function takePaymentLinks() {
  if (!invoke) return [];
  try {
    const links = await invoke('take_payment_links');
    return Array.isArray(links) ? links.filter((l) => typeof l === 'string') : [];
  } catch {
    return [];
  }
}

/** Calls `fn(link)` for every link, those waiting now and those that arrive later. */
export function followPaymentLinks(fn) {
  if (!invoke) return;
  let taking = Promise.resolve();
  // One take after another, so the links keep their order.
  const drain = () => {
    taking = taking.then(takePaymentLinks).then((links) => {
      for (const link of links) {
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
