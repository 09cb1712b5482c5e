// The one place that decides whether the page runs inside the desktop application or in an
// ordinary browser.
//
// The desktop shell injects a frozen `ovrel` object before any script runs;
// an ordinary browser has none, and then no native command may ever be sent.
const bridge = globalThis.ovrel;

export const invoke = typeof bridge?.invoke === 'function'
  ? (name, args = {}) => bridge.invoke(name, args)
  : null;
export const isDesktop = invoke !== null;

/** The settings the shell handed over, or null outside the desktop app. */
export const shellSettings = isDesktop ? bridge.settings ?? null : null;
