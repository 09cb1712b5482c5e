// Messages the services have for the user, and where they would send them. A service knows no
// screen: it hands a notice { text, ok, tab } to whoever follows, and the screens' kit shows it
// (a toast, and the tab named, if any).

const followers = [];

/** Calls `fn(notice)` for every notice from now on. */
export function onNotice(fn) {
  followers.push(fn);
}

/** Hands a notice to every follower; one that throws does not keep the others from it. */
export function notify(notice) {
  for (const fn of followers) {
    try {
      fn(notice);
    } catch (e) {
      console.error(e);
    }
  }
}
