// The recovery phrase as a numbered grid of 24 cells, and the check that it
// was written down: three words asked by number.
//
// Each cell holds its word as text, with blanks between the cells, so the
// grid reads as the phrase; the numbers come from the cells' data-n, drawn
// by the style sheet. The grid's size is fixed by the style sheet before a
// word is in it, so nothing moves once it shows.

import { checkVerdict, phraseCells, phraseWords, pickCheck } from './view.js';

function el(tag, className, text) {
  const e = globalThis.document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** Fills `box` with the numbered grid of `phrase`; `id` names the grid. */
export function drawPhraseGrid(box, phrase, id = '') {
  const grid = el('div', 'phrase-grid');
  if (id) grid.id = id;
  const words = phraseWords(phrase);
  phraseCells(phrase).forEach((label, i) => {
    const cell = el('span', 'phrase-cell', words[i]);
    cell.dataset.n = String(i + 1);
    cell.setAttribute('aria-label', label);
    if (i > 0) grid.append(' ');
    grid.append(cell);
  });
  box.replaceChildren(grid);
}

/**
 * Asks for three words of `phrase` by number in `host`. Answers a promise:
 * true once the words are right (`check-ok`), false on `check-skip`. A wrong
 * word is named by its number in `check-msg` and the check stays open.
 */
export function askPhraseCheck(host, phrase, { skip = true } = {}) {
  globalThis.document.getElementById('phrase-check')?.remove();
  const words = phraseWords(phrase);
  const asked = pickCheck(words.length, () => {
    const r = new Uint32Array(1);
    globalThis.crypto.getRandomValues(r);
    return r[0] / 2 ** 32;
  });
  const form = el('form', 'phrase-check');
  form.id = 'phrase-check';
  form.append(el('p', '', 'Check your copy: type these words of your recovery phrase.'));
  const inputs = asked.map((at, i) => {
    const label = el('label', 'lbl', `Word ${at + 1}`);
    const input = el('input');
    input.id = `check-${i + 1}`;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.autocapitalize = 'off';
    label.htmlFor = input.id;
    form.append(label, input);
    return input;
  });
  const msg = el('div', 'hint err');
  msg.id = 'check-msg';
  msg.setAttribute('role', 'alert');
  const row = el('div', 'row');
  const ok = el('button', 'btn', 'Check');
  ok.type = 'submit';
  ok.id = 'check-ok';
  row.append(ok);
  let skipBtn = null;
  if (skip) {
    skipBtn = el('button', 'btn ghost', 'Skip for now');
    skipBtn.type = 'button';
    skipBtn.id = 'check-skip';
    row.append(skipBtn);
  }
  form.append(msg, row);
  host.append(form);
  inputs[0]?.focus();
  return new Promise((resolve) => {
    const done = (passed) => {
      for (const i of inputs) i.value = '';
      form.remove();
      resolve(passed);
    };
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const verdict = checkVerdict(words, asked, inputs.map((i) => i.value));
      if (verdict === null) done(true);
      else msg.textContent = verdict;
    });
    skipBtn?.addEventListener('click', () => done(false));
    // Taken off the page by something else (the wallet closed): settle as skipped.
    form.addEventListener('phrase-check-drop', () => done(false));
  });
}

/** Ends an open phrase check, if any, as skipped, and clears what was typed. */
export function dropPhraseCheck() {
  globalThis.document?.getElementById('phrase-check')?.dispatchEvent(new Event('phrase-check-drop'));
}
