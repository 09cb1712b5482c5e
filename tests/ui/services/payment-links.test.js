// What the shell says about the links it took: the links themselves and, never silently, those
// it refused or dropped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lostLinksLines, readTaken } from '../../../ui/services/payment-links.js';

test('the answer is read in both shapes, and only sound counts are believed', () => {
  const none = { tooLong: 0, tooMany: 0, kept: 0 };
  assert.deepEqual(readTaken(['ovrel:a', 7, 'ovrel:b']), { links: ['ovrel:a', 'ovrel:b'], ...none });
  assert.deepEqual(readTaken({ links: ['ovrel:a'], too_long: 1, too_many: 22, kept: 8 }),
    { links: ['ovrel:a'], tooLong: 1, tooMany: 22, kept: 8 });
  for (const odd of [null, 'text', {}, { links: 'ovrel:a', too_long: -1, too_many: 1.5, kept: '8' }]) {
    assert.deepEqual(readTaken(odd), { links: [], ...none }, JSON.stringify(odd));
  }
});

test('every lost link is said, with the reason', () => {
  assert.deepEqual(lostLinksLines({ tooLong: 0, tooMany: 0, kept: 8 }), []);
  assert.deepEqual(lostLinksLines({ tooLong: 1, tooMany: 22, kept: 8 }), [
    '1 payment link was refused: longer than 2048 characters, too long to be a payment request.',
    '22 payment links were not opened: too many arrived at once and only the latest 8 are kept. ' +
      'Open them again if you still mean to pay.',
  ]);
  assert.match(lostLinksLines({ tooLong: 2, tooMany: 1, kept: 0 }).join(' '),
    /^2 payment links were refused.*1 payment link was not opened.*only the latest are kept\. Open it again/);
});
