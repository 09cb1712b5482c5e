// The Request card's text for what was typed: a link once the amount is a valid figure, else the
// hint that says what is missing. The label is optional and trimmed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AMOUNT_COMMA, AMOUNT_DECIMALS, AMOUNT_EXPONENT, AMOUNT_NOT_ABOVE_ZERO } from '../../../ui/core/amount.js';
import { ENTER_REQUEST_AMOUNT, requestFor } from '../../../ui/screens/wallet/request.js';

const ADDR = 'ovrel:qqqsyqcyq5rqwzqfpg9scrgwpugpzysnzs23v9ccrydpk8qarc0jqrgmu950r';

test('an amount and a label make the link; a missing or bad amount makes a hint', () => {
  const cases = [
    ['1.5', 'Rig parts', { link: `${ADDR}?amount=1.5&label=Rig%20parts` }],
    [' 2 ', '  ', { link: `${ADDR}?amount=2` }],
    ['0.00000001', ' Tip ', { link: `${ADDR}?amount=0.00000001&label=Tip` }],
    ['', 'Rig parts', { hint: ENTER_REQUEST_AMOUNT }],
    ['   ', '', { hint: ENTER_REQUEST_AMOUNT }],
    ['0', '', { hint: AMOUNT_NOT_ABOVE_ZERO }],
    ['1.123456789', '', { hint: AMOUNT_DECIMALS }],
    ['1e3', '', { hint: AMOUNT_EXPONENT }],
    ['-1', '', { hint: AMOUNT_NOT_ABOVE_ZERO }],
    ['1,5', '', { hint: AMOUNT_COMMA }],
    ['1', 'Bill\u202e 7', { link: `${ADDR}?amount=1&label=Bill%207` }],
  ];
  for (const [amount, label, want] of cases) assert.deepEqual(requestFor(ADDR, amount, label), want, `${amount}|${label}`);
});
