// Label records in and out of BIP329 JSON lines, and an import that never overwrites a label unasked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LABEL_MAX, addressBook, applyChoices, cleanText, formatLabels, frozenRefs, isFrozen, labelBook, labelOf,
  mergeLabels, parseLabels, withFrozen, withLabel,
} from '../../../ui/core/labels.js';

const TX = 'ab'.repeat(32);

test('a label file reads and writes back unchanged, unknown types and members kept', () => {
  const text = [
    `{"type":"tx","ref":"${TX}","label":"Block 1","origin":"other-wallet/account 0"}`,
    '{"type":"addr","ref":"ovrel:qexample","label":"Rig shed"}',
    `{"type":"output","ref":"${TX}:3","label":"dust","spendable":false}`,
    '{"type":"other-kind","ref":"anything","label":"kept","height":123456789012345678901}',
    '{"type":"xpub","ref":"xkey-of-another-wallet"}',
  ].map((l) => `${l}\n`).join('');
  const { records, refused } = parseLabels(text);
  assert.deepEqual(refused, []);
  assert.equal(records.length, 5);
  assert.equal(typeof records[3].height, 'bigint', 'a large integer keeps every digit');
  assert.equal(formatLabels(records), text);
  assert.equal(labelOf(labelBook(records), 'tx', TX.toUpperCase()), 'Block 1', 'hex ids match in any case');
});

test('bad lines are refused with their line number, the good ones kept', () => {
  const lines = [
    '{"type":"tx","ref":"aa","label":"good"}',
    '',
    'not json',
    '["type","tx"]',
    '{"ref":"aa","label":"no type"}',
    '{"type":"tx","ref":"","label":"empty ref"}',
    '{"type":"tx","ref":"bb","label":7}',
    `{"type":"tx","ref":"${'c'.repeat(201)}"}`,
    '{"type":"tx","ref":"a\\u0007b"}',
    '{"type":"addr","ref":"ovrel:q2","label":"also good"}\r',
  ];
  const { records, refused } = parseLabels(lines.join('\n'));
  assert.deepEqual(records.map((r) => r.label), ['good', 'also good']);
  assert.deepEqual(refused.map((r) => r.line), [3, 4, 5, 6, 7, 8, 9]);
  for (const r of refused) assert.ok(r.why.length > 0);
});

test('labels from outside lose hidden characters and are bounded', () => {
  const cases = [
    ['Rig\u202E shed\u0000\n', 'Rig shed'],
    ['  \u200Bzero width\u2028', 'zero width'],
    ['x'.repeat(LABEL_MAX + 50), 'x'.repeat(LABEL_MAX)],
    [`${'😀'.repeat(LABEL_MAX)}!`, '😀'.repeat(LABEL_MAX)], // cut between characters, never inside one
    [42, ''],
  ];
  for (const [raw, want] of cases) assert.equal(cleanText(raw), want, JSON.stringify(raw));
  const { records } = parseLabels(JSON.stringify({ type: 'tx', ref: 'aa', label: `a\u202Eb${'y'.repeat(400)}` }));
  assert.equal(records[0].label.length, LABEL_MAX);
  assert.ok(!records[0].label.includes('\u202E'));
});

test('an import adds what is new and hands back every label it would change', () => {
  let book = labelBook();
  book = withLabel(book, 'tx', TX, 'Rewards January');
  book = withLabel(book, 'addr', 'ovrel:qa', 'Me');
  const file = parseLabels([
    `{"type":"tx","ref":"${TX}","label":"Rewards January"}`, // the same: nothing to ask
    '{"type":"addr","ref":"ovrel:qa","label":"Someone else"}', // differs: asked
    '{"type":"addr","ref":"ovrel:qb","label":"Friend"}', // new: added
  ].join('\n')).records;
  const { book: merged, added, conflicts } = mergeLabels(book, file);
  assert.equal(added, 1);
  assert.deepEqual(conflicts.map((c) => [c.ref, c.ours.label, c.theirs.label]), [['ovrel:qa', 'Me', 'Someone else']]);
  assert.equal(labelOf(merged, 'addr', 'ovrel:qa'), 'Me', 'never overwritten without asking');
  assert.equal(labelOf(merged, 'addr', 'ovrel:qb'), 'Friend');
  assert.equal(labelOf(applyChoices(merged, conflicts), 'addr', 'ovrel:qa'), 'Someone else');
  assert.equal(labelOf(book, 'addr', 'ovrel:qb'), '', 'the book merged into is not changed');
});

test('frozen coins are output records marked not spendable, their labels kept', () => {
  const ref = `${TX}:1`;
  let book = withLabel(labelBook(), 'output', ref, 'dust from a stranger');
  book = withFrozen(book, ref, true);
  assert.ok(isFrozen(book, ref.toUpperCase()));
  assert.deepEqual(frozenRefs(book), [ref]);
  assert.equal(formatLabels([...book.values()]),
    `{"type":"output","ref":"${ref}","label":"dust from a stranger","spendable":false}\n`);
  book = withFrozen(book, ref, false);
  assert.equal(isFrozen(book, ref), false);
  assert.equal(labelOf(book, 'output', ref), 'dust from a stranger');
  book = withLabel(book, 'output', ref, '');
  assert.equal(book.size, 0, 'a record that holds nothing is gone');
  assert.equal(withFrozen(withFrozen(labelBook(), ref, true), ref, false).size, 0);
});

test('the address book lists named addresses that are not the wallet\'s own', () => {
  let book = labelBook();
  book = withLabel(book, 'addr', 'ovrel:qz', 'Zed');
  book = withLabel(book, 'addr', 'ovrel:qa', 'Alice');
  book = withLabel(book, 'addr', 'ovrel:qmine', 'Main');
  book = withLabel(book, 'tx', TX, 'not an address');
  assert.deepEqual(addressBook(book, new Set(['ovrel:qmine'])),
    [{ address: 'ovrel:qa', name: 'Alice' }, { address: 'ovrel:qz', name: 'Zed' }]);
});
