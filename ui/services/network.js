// The network's figures (difficulty, height, estimated hash rate, a test network's name) from
// the explorer, every 15 seconds from start-up and whenever a screen asks. Each refresh is
// announced: the dashboard and the sidebar's ticker draw their own parts of it.
import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import { networkFigures } from '../core/network-figures.js';
import { getBlueScore, getDag } from './explorer.js';
import { tickWhenShown } from './page-shown.js';

export const NET_REFRESH_MS = 15000;

const news = announcer();
let timer = null;

/**
 * Calls `fn(figures)` after every refresh: the texts of `networkFigures`, or null when the
 * explorer could not be reached (the figures shown before stay as they were).
 */
export const onNetwork = news.follow;

// The figures of one refresh, computed before anything is announced, so that a failure leaves
// every figure as it was.
export async function fetchNetwork() {
  const dag = await getDag();
  const height = await getBlueScore();
  return networkFigures(dag, height);
}

/** One refresh, announced; answers the figures or null. */
export async function refreshNetwork() {
  let figures = null;
  try {
    figures = await fetchNetwork();
  } catch {
    // Announced as null: the explorer is unreachable.
  }
  news.announce(figures);
  return figures;
}

// The figures are only drawn: while nobody can see the window the timer asks nothing, and the
// refresh it passed over runs the moment the window shows again.
const due = tickWhenShown(refreshNetwork);

/** The refresh timer, from start-up on. The first refresh is the first screen's (the dashboard's). */
export function startNetworkPoll() {
  clearInterval(timer);
  timer = setInterval(() => detach(due()), NET_REFRESH_MS);
}
