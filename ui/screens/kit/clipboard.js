// Copying a text to the clipboard, in every webview the page meets.

/** Copies `text`: the asynchronous clipboard first, a selection copy where that is missing or refused. */
export function copyText(text) {
  try {
    const p = globalThis.navigator?.clipboard?.writeText(text);
    if (p && typeof p.catch === 'function') p.catch(() => legacyCopy(text));
    else legacyCopy(text);
  } catch {
    legacyCopy(text);
  }
}

// Webviews without the asynchronous clipboard still copy a selection.
function legacyCopy(text) {
  try {
    const t = document.createElement('textarea');
    t.value = text;
    t.setAttribute('readonly', '');
    t.style.position = 'fixed';
    t.style.opacity = '0';
    document.body.append(t);
    t.select();
    document.execCommand('copy');
    t.remove();
  } catch {
    // Nothing more to try; the text stays selectable on screen.
  }
}
