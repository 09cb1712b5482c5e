// Messages the services have for the user, and where they would send them. A service knows no
// screen: it hands a notice { text, ok, tab } to whoever follows, and the screens' kit shows it
// (a toast, and the tab named, if any).
import { announcer } from '../core/announcer.js';

const news = announcer();

/** Calls `fn(notice)` for every notice from now on. */
export const onNotice = news.follow;

/** Hands a notice to every follower; one that throws does not keep the others from it. */
export function notify(notice) {
  news.announce(notice);
}
