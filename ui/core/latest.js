// One guard for answers that arrive after the world moved on: a password
// stretch that ends after the user locked, a history page asked before a
// newer one, a status poll overtaken by the next.
//
//   const opening = latest();
//   const ticket = opening.take();      // every older ticket stops being current
//   await slowWork();
//   if (!ticket.current()) return;      // someone asked again meanwhile
//
// Polls whose requests overlap use `land()` instead: an answer is shown
// unless a later request's answer was shown already, so a slow service still
// updates the screen while newer requests are on their way.

export function latest() {
  let newest = 0;
  let landed = 0;
  const ticket = (n) => ({
    current: () => n === newest,
    land() {
      if (n < landed) return false;
      landed = n;
      return true;
    },
  });
  return {
    take: () => ticket(++newest),
    /** Every ticket handed out so far stops being current. */
    drop() {
      newest++;
      landed = newest;
    },
  };
}
