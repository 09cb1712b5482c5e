// Text that came from outside the wallet (a payment link's label, a service's message) made fit
// to show: no control or format characters, bounded in length. A control character can break a
// line or sound a bell; a format character, such as a right-to-left override, can make the text
// read as something it does not say ("Refund up to 5000 OVL" out of an amount of 0.1). Callers
// still put the result in with textContent and in an isolated element, so what remains cannot
// reorder the figures around it.

/** Outside texts longer than this many characters are cut: nothing the wallet shows needs more. */
export const MAX_OUTSIDE_TEXT = 2048;

// Controls that only break a line or space the text become one blank; every other control and
// format character (Unicode Cc and Cf: bidi embeddings, overrides, isolates and marks, zero-width
// characters, the byte-order mark) goes.
const SPACING = /[\t\n\v\f\r\u0085\u2028\u2029]+/gu;
const INVISIBLE = /[\p{Cc}\p{Cf}]/gu;

/**
 * `text` without control and format characters, runs of blanks made one, trimmed, and at most
 * `max` characters (code points, so an emoji is never cut in half). A lone surrogate becomes
 * U+FFFD. Anything but a string gives "".
 */
export function outsideText(text, max = MAX_OUTSIDE_TEXT) {
  if (typeof text !== 'string') return '';
  const clean = text.toWellFormed().replace(SPACING, ' ').replace(INVISIBLE, '').replace(/ {2,}/g, ' ').trim();
  const chars = [...clean];
  return chars.length <= max ? clean : chars.slice(0, max).join('');
}

/** A clean text shortened to one line of at most `max` characters, "…" marking a cut. */
export function oneLine(text, max) {
  const chars = [...text];
  return chars.length <= max ? text : `${chars.slice(0, max - 1).join('').trimEnd()}…`;
}
