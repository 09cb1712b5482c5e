// The new recovery phrase on screen, right after a wallet is created, and
// the check that it was written down.
//
// The phrase shows as soon as the new wallet is stored, below the Create
// button (so nothing moves under the pointer), and stays in view while the
// first scan runs; once the wallet opens it moves to the top of the view
// panel, where "I have written it down" joins it, and back home when it closes.

import { $, show } from '../kit/dom.js';
import { toast } from '../kit/toast.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { setPhraseChecked } from '../../services/phrase-check.js';
import { askPhraseCheck, drawPhraseGrid, dropPhraseCheck } from './phrase-grid.js';

// Where the box lives in the setup panel, noted before its first move.
let home = null;
let shown = '';
// Whether the phrase on screen belongs to a wallet that could not be stored: its only copy.
let unsaved = false;

export function showNewPhrase(phrase) {
  const key = $('w-reveal-key');
  if (!key) return;
  shown = phrase;
  drawPhraseGrid(key, phrase, 'phrase-grid');
  // The check needs the open wallet: its button waits for the view panel.
  show('w-reveal-done', false);
  show('w-reveal-key', true);
  show('w-reveal', true);
}

/**
 * A new phrase whose wallet could not be stored: it stays in view, where it was made, with the
 * advice to write it down, until the user says it is written down or makes another wallet.
 */
export function showUnsavedPhrase(phrase) {
  const box = $('w-reveal');
  if (!box) return;
  showNewPhrase(phrase);
  unsaved = true;
  show('w-reveal-key', true);
  show('w-reveal-done', true);
  show('w-reveal-unsaved', true);
  box.hidden = false;
}

export function unsavedPhraseShown() {
  return unsaved && shown !== '';
}

export function newPhraseShown(phrase) {
  return shown === phrase && phrase !== '';
}

export function revealInView() {
  const box = $('w-reveal');
  const view = $('w-view');
  if (!box || !view || shown === '' || box.parentNode === view) return;
  if (!home) home = { parent: box.parentNode, next: box.nextSibling };
  view.prepend(box);
  show('w-reveal-key', true);
  show('w-reveal-done', true);
  box.hidden = false;
}

export function clearReveal() {
  dropPhraseCheck();
  shown = '';
  unsaved = false;
  show('w-reveal-unsaved', false);
  const box = $('w-reveal');
  if (!box) return;
  box.hidden = true;
  $('w-reveal-key')?.replaceChildren();
  if (home && box.parentNode !== home.parent) {
    home.parent.insertBefore(box, home.next?.parentNode === home.parent ? home.next : null);
  }
}

/** "I have written it down": the words go, three of them are asked by number. */
export async function phraseWrittenDown() {
  const acct = currentAccount();
  const box = $('w-reveal');
  // A wallet that was never stored has nothing to check the phrase against: it just goes.
  if (unsavedPhraseShown()) {
    clearReveal();
    return;
  }
  if (!accountReady() || shown === '' || !box) return;
  show('w-reveal-key', false);
  show('w-reveal-done', false);
  const passed = await askPhraseCheck(box, shown);
  if (!stillOpen(acct)) return;
  if (passed) {
    setPhraseChecked(acct.primaryAddr, true);
    toast('Recovery phrase checked.');
  } else {
    toast('Not backed up yet. Check your phrase from Backup.', false);
  }
  clearReveal();
}
