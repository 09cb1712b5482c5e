// Draws that need a viewer: held while the page is hidden, the latest drawn the moment it shows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { drawWhenShown, onPageShown, pageShown, setPageShown } from '../../../ui/services/page-shown.js';

test('a hidden page holds only the latest draw and draws it once when it shows', () => {
  const drawn = [];
  const told = [];
  onPageShown((on) => told.push(on));
  const draw = drawWhenShown((a, b) => drawn.push(`${a}${b}`));
  draw('a', 1);
  assert.deepEqual(drawn, ['a1']);
  setPageShown(false);
  assert.equal(pageShown(), false);
  draw('b', 2);
  draw('c', 3);
  assert.deepEqual(drawn, ['a1'], 'nothing drawn for nobody');
  setPageShown(false);
  setPageShown(true);
  assert.deepEqual(drawn, ['a1', 'c3'], 'caught up at once, with the latest');
  setPageShown(true);
  setPageShown(false);
  setPageShown(true);
  assert.deepEqual(drawn, ['a1', 'c3'], 'nothing held, nothing drawn again');
  draw('d', 4);
  assert.deepEqual(drawn, ['a1', 'c3', 'd4']);
  assert.deepEqual(told, [false, true, false, true], 'only changes are told');
});
