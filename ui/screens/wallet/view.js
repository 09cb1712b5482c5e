// The wallet screen's figures and checks, as plain values: the review of a
// payment, the numbered phrase, the words the phrase check asks for and its
// verdict, the switch question. No DOM here.
import { short, velkToOvl } from '../../core/format.js';

export const CHECK_WORDS = 3;

export const SWITCH_QUESTION = 'Import or create a different wallet? Make sure your current recovery phrase is ' +
  'backed up first, this device will replace it.';
export const NOT_BACKED_UP = "This wallet's recovery phrase has not been checked. Without it the funds are lost.";

const ovl = (velk) => `${velkToOvl(velk)} OVL`;

/**
 * The review of a payment before it is signed, from what the builder would
 * spend (`plan`: {amount, fee, inputs, change} in velk): one row per figure.
 * A payment asked for by a link shows the link's label as its `note`.
 */
// Chosen coins the review names one by one; the rest are counted.
export const REVIEW_COINS_NAMED = 5;

export function reviewRows(to, plan, note = '', { name = '', coinLabel = () => '' } = {}) {
  // A name from the address book stands beside the whole address, never in its place: the
  // address is what the money goes to.
  const coins = plan.coins ?? [];
  return [
    { id: 'review-to', label: 'Recipient', value: to },
    ...(name === '' ? [] : [{ id: 'review-to-name', label: 'Name in your address book', value: name }]),
    { id: 'review-amount', label: 'Amount', value: ovl(plan.amount) },
    { id: 'review-fee', label: 'Network fee', value: ovl(plan.fee) },
    { id: 'review-total', label: 'Total leaving the wallet', value: ovl(plan.amount + plan.fee) },
    { id: 'review-inputs', label: 'Coins spent', value: String(plan.inputs) },
    { id: 'review-change', label: 'Change back to you', value: ovl(plan.change) },
    // The coins chosen, a few of them by name: a long list must not push Send out of view.
    ...(coins.length === 0 ? [] : [{
      id: 'review-coins',
      label: 'Coins you chose',
      value: [
        ...coins.slice(0, REVIEW_COINS_NAMED)
          .map((c) => `${short(c.ref, 12)} · ${ovl(c.amount)}${coinLabel(c.ref) ? ` · ${coinLabel(c.ref)}` : ''}`),
        ...(coins.length > REVIEW_COINS_NAMED ? [`… and ${coins.length - REVIEW_COINS_NAMED} more`] : []),
      ].join('\n'),
    }]),
    // After every figure: a request's note, however long, never stands between them and Send.
    ...(note === '' ? [] : [{ id: 'review-note', label: 'Note from the request', value: note, note: true }]),
  ];
}

/** The words of a phrase, in order. */
export function phraseWords(phrase) {
  return String(phrase).trim().split(/\s+/).filter(Boolean);
}

/** The cells of the numbered phrase: "1. word", "2. word", ... */
export function phraseCells(phrase) {
  return phraseWords(phrase).map((w, i) => `${i + 1}. ${w}`);
}

/**
 * Which words the check asks for: `CHECK_WORDS` distinct positions (0-based,
 * ascending) out of `count`, drawn with `random` (values in [0, 1)).
 */
export function pickCheck(count, random = Math.random) {
  const left = Array.from({ length: count }, (_, i) => i);
  const out = [];
  while (out.length < Math.min(CHECK_WORDS, count)) {
    const at = Math.min(left.length - 1, Math.floor(random() * left.length));
    out.push(left.splice(at, 1)[0]);
  }
  return out.sort((a, b) => a - b);
}

/**
 * The verdict on the typed words (`answers`, one per asked position): null
 * when all are right (case and surrounding blanks aside), else the text that
 * names the first wrong word's number.
 */
export function checkVerdict(words, asked, answers) {
  for (let i = 0; i < asked.length; i++) {
    const typed = String(answers[i] ?? '').trim().toLowerCase();
    if (typed !== words[asked[i]]) {
      return typed === '' ? `Enter word ${asked[i] + 1}.` : `Word ${asked[i] + 1} is not right.`;
    }
  }
  return null;
}

/** The lines of the switch question; one more when the phrase was never checked. */
export function switchLines(backedUp) {
  return backedUp ? [SWITCH_QUESTION] : [SWITCH_QUESTION, NOT_BACKED_UP];
}
