// The wallet's whole history, every page of every address it names, read at a pace the explorer
// is happy with: one page after another with a pause between, with progress and a way to stop.
// Used by the history export and the earnings chart.
import { getHistoryPage } from './explorer.js';
import { mergeHistories } from '../core/history-csv.js';
import { sleep } from '../core/async.js';

/** Transactions asked for per page; the explorer may serve fewer. */
export const EXPORT_PAGE = 50;
/** The pause between two pages. */
export const EXPORT_PAUSE_MS = 150;
/** The most pages read of one address: a guard against an explorer that never ends its list. */
export const EXPORT_MAX_PAGES = 4000;

export const exportIo = { getHistoryPage, sleep };

/** A stop the user can pull; `stopped` once pulled. */
export function stopper() {
  const s = { stopped: false, stop: () => { s.stopped = true; } };
  return s;
}

export class Cancelled extends Error {
  constructor() {
    super('Cancelled.');
    this.name = 'Cancelled';
  }
}

/**
 * Every transaction of the addresses `addrs` (each once, newest first). `onProgress({ addr,
 * index, of, pages, count })` hears of every page; `stop` (a `stopper`) ends it with `Cancelled`.
 * A page that fails (after the explorer client's own retries) fails the whole read. With `since`
 * (ms), an address's pages stop once one reaches back past that time (pages come newest first).
 */
export async function wholeHistory(addrs, { onProgress, stop, since = null } = {}) {
  const pages = [];
  let count = 0;
  for (let a = 0; a < addrs.length; a++) {
    const addr = addrs[a];
    let offset = 0;
    for (let n = 0; n < EXPORT_MAX_PAGES; n++) {
      if (stop?.stopped) throw new Cancelled();
      const page = await exportIo.getHistoryPage(addr, offset, EXPORT_PAGE);
      if (stop?.stopped) throw new Cancelled();
      if (page.length === 0) break;
      pages.push(page);
      count += page.length;
      offset += page.length;
      onProgress?.({ addr, index: a + 1, of: addrs.length, pages: pages.length, count });
      const oldest = Number(page[page.length - 1]?.block_time);
      if (since !== null && Number.isFinite(oldest) && oldest < since) break;
      await exportIo.sleep(EXPORT_PAUSE_MS);
    }
  }
  return mergeHistories(pages);
}
