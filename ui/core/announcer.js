// One way for a service to tell whoever follows it that something changed. A follower that
// throws is logged and skipped: the others still hear the news, and the service goes on.
//
//   const news = announcer();
//   export const onThing = news.follow;   // followers subscribe
//   news.announce(value);                 // every follower hears it, in the order they came

/** A list of followers and the last value announced to them. */
export function announcer() {
  const followers = [];
  let last;
  return {
    /** Calls `fn(...values)` on every announcement from now on; answers a function that stops it. */
    follow(fn) {
      if (typeof fn !== 'function') throw new TypeError('a follower must be a function');
      followers.push(fn);
      return () => {
        const i = followers.indexOf(fn);
        if (i >= 0) followers.splice(i, 1);
      };
    },
    /** Hands `values` to every follower. */
    announce(...values) {
      last = values;
      for (const fn of [...followers]) {
        try {
          fn(...values);
        } catch (e) {
          console.error(e);
        }
      }
    },
    /** The values of the last announcement, or undefined before the first. */
    get last() {
      return last;
    },
  };
}
