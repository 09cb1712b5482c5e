// The new recovery phrase on screen, right after a wallet is created.
//
// The phrase must still be in view when the view panel replaces the setup
// panel (the create toast asks the user to write it down then), so its box
// moves along to the top of the view panel, and back home when it closes.

import { $, setText, show } from '../kit/dom.js';

// Where the box lives in the setup panel, noted before its first move.
let home = null;

export function showNewPhrase(phrase) {
  setText('w-reveal-key', phrase);
  show('w-reveal', true);
}

export function newPhraseShown(phrase) {
  return $('w-reveal-key')?.textContent === phrase;
}

export function revealInView() {
  const box = $('w-reveal');
  const view = $('w-view');
  if (!box || !view || box.hidden || box.parentNode === view) return;
  if (!home) home = { parent: box.parentNode, next: box.nextSibling };
  view.prepend(box);
}

export function clearReveal() {
  const box = $('w-reveal');
  if (!box) return;
  box.hidden = true;
  setText('w-reveal-key', '');
  if (home && box.parentNode !== home.parent) {
    home.parent.insertBefore(box, home.next?.parentNode === home.parent ? home.next : null);
  }
}
