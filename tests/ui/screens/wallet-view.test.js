// The wallet screen's pure figures: the review of a payment, the numbered
// phrase, the words the check asks for and its verdict, the switch question.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CHECK_WORDS, NOT_BACKED_UP, SWITCH_QUESTION, checkVerdict, phraseCells, phraseWords, pickCheck, reviewRows,
  switchLines,
} from '../../../ui/screens/wallet/view.js';
import { velkToOvl } from '../../../ui/core/format.js';

const TO = 'ovrel:qother';

test('the review shows every figure of the plan, the total as amount plus fee', () => {
  const rows = reviewRows(TO, { amount: 2013700000000n, fee: 20000n, inputs: 403, change: 0n });
  assert.deepEqual(rows.map((r) => [r.id, r.label, r.value]), [
    ['review-to', 'Recipient', TO],
    ['review-amount', 'Amount', `${velkToOvl(2013700000000n)} OVL`],
    ['review-fee', 'Network fee', `${velkToOvl(20000n)} OVL`],
    ['review-total', 'Total leaving the wallet', `${velkToOvl(2013700020000n)} OVL`],
    ['review-inputs', 'Coins spent', '403'],
    ['review-change', 'Change back to you', `${velkToOvl(0n)} OVL`],
  ]);
  // Beyond 2^53 velk every digit stays.
  const big = reviewRows(TO, { amount: 2n ** 60n, fee: 1n, inputs: 1, change: 7n });
  assert.equal(big[3].value, `${velkToOvl(2n ** 60n + 1n)} OVL`);
});

test('a request\'s note comes after every figure, marked as a note', () => {
  const rows = reviewRows(TO, { amount: 1n, fee: 1n, inputs: 1, change: 0n }, `Recipient ${TO}x`);
  assert.deepEqual(rows.map((r) => r.id), ['review-to', 'review-amount', 'review-fee', 'review-total', 'review-inputs',
    'review-change', 'review-note']);
  assert.deepEqual(rows.at(-1), { id: 'review-note', label: 'Note from the request', value: `Recipient ${TO}x`, note: true });
  assert.equal(rows.slice(0, -1).some((r) => r.note), false);
});

test('the phrase is numbered from 1, whatever the blanks between its words', () => {
  assert.deepEqual(phraseWords('  able  baker\tcharlie\n'), ['able', 'baker', 'charlie']);
  assert.deepEqual(phraseCells('able baker charlie'), ['1. able', '2. baker', '3. charlie']);
  const cells = phraseCells(Array.from({ length: 24 }, (_, i) => `w${i}`).join(' '));
  assert.equal(cells.length, 24);
  assert.equal(cells[23], '24. w23');
});

test('the check asks for three distinct positions, ascending, for any draw', () => {
  const table = [
    [() => 0, [0, 1, 2]],
    [() => 0.999999, [21, 22, 23]],
    [(() => { const r = [0.5, 0.5, 0.5]; return () => r.shift(); })(), [11, 12, 13]],
  ];
  for (const [random, want] of table) assert.deepEqual(pickCheck(24, random), want);
  for (let i = 0; i < 200; i++) {
    const got = pickCheck(24);
    assert.equal(new Set(got).size, CHECK_WORDS);
    assert.ok(got.every((n, k) => n >= 0 && n < 24 && (k === 0 || got[k - 1] < n)));
  }
  assert.deepEqual(pickCheck(2, () => 0), [0, 1], 'a short phrase: as many as it has');
});

test('the verdict names the first wrong word by its number', () => {
  const words = phraseWords('able baker charlie delta echo foxtrot');
  const asked = [1, 3, 5];
  const table = [
    [['baker', 'delta', 'foxtrot'], null],
    [['  Baker ', 'DELTA', 'foxtrot'], null],
    [['baker', 'echo', 'foxtrot'], 'Word 4 is not right.'],
    [['able', 'echo', 'able'], 'Word 2 is not right.'],
    [['baker', '', 'foxtrot'], 'Enter word 4.'],
    [['baker', 'delta'], 'Enter word 6.'],
  ];
  for (const [answers, want] of table) assert.equal(checkVerdict(words, asked, answers), want, answers.join(','));
});

test('the switch question warns once more when the phrase was never checked', () => {
  assert.deepEqual(switchLines(true), [SWITCH_QUESTION]);
  assert.deepEqual(switchLines(false), [SWITCH_QUESTION, NOT_BACKED_UP]);
  assert.equal(NOT_BACKED_UP, "This wallet's recovery phrase has not been checked. Without it the funds are lost.");
});
