// Whether anyone can see the page: the window shown, or hidden (minimised, unmapped, on another
// workspace). Polls that only draw pause while it is hidden and catch up at once when it shows;
// what the notifications need goes on regardless. The page's start-up tells this service what
// the document reports; the service itself knows no document.

const followers = [];
let shown = true;

/** Whether the page is shown. */
export function pageShown() {
  return shown;
}

/** Calls `fn(shown)` on every change from now on. */
export function onPageShown(fn) {
  followers.push(fn);
}

/** The document's visibility changed (`on`: shown). Only a change is told. */
export function setPageShown(on) {
  if (on === shown) return;
  shown = on;
  for (const fn of [...followers]) {
    try {
      fn(on);
    } catch (e) {
      console.error(e);
    }
  }
}

/**
 * A draw that needs a viewer: called while the page is hidden it keeps only its latest
 * arguments, and draws them the moment the page shows again.
 */
export function drawWhenShown(draw) {
  let held = null;
  onPageShown((on) => {
    if (!on || held === null) return;
    const args = held;
    held = null;
    draw(...args);
  });
  return (...args) => {
    if (shown) {
      held = null;
      draw(...args);
    } else {
      held = args;
    }
  };
}

/**
 * A poll's tick that only feeds a draw: while the page is hidden a tick asks nothing and is
 * only noted, and one tick runs the moment the page shows again. Answers what `tick` answers,
 * or undefined for a tick passed over.
 */
export function tickWhenShown(tick) {
  let passedOver = false;
  onPageShown((on) => {
    if (!on || !passedOver) return;
    passedOver = false;
    Promise.resolve().then(tick).catch((e) => console.error(e));
  });
  return () => {
    if (shown) return tick();
    passedOver = true;
    return undefined;
  };
}
