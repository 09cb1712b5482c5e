// The receive QR code on its canvas: white ground, a 2-module quiet zone,
// overlapping module squares, and the fallback text when no code fits.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { drawQR } from '../../../ui/screens/wallet/qr-canvas.js';
import { qrMatrix, deriveRange } from '../../../ui/core/wallet.js';

function recordingCanvas(width) {
  const calls = [];
  const ctx = {
    fillStyle: '', font: '',
    fillRect: (...a) => calls.push(['rect', ctx.fillStyle, ...a]),
    fillText: (...a) => calls.push(['text', ctx.fillStyle, ctx.font, ...a]),
  };
  return { canvas: { width, height: width, getContext: () => ctx }, calls };
}

async function withCanvas(canvas, fn) {
  globalThis.document = { getElementById: (id) => (id === 'w-qr' ? canvas : null) };
  try {
    await fn();
  } finally {
    delete globalThis.document;
  }
}

test('a 67-character address: 37 modules of about 3.6 pixels inside a 2-module quiet zone', async () => {
  const addr = deriveRange('abandon '.repeat(11) + 'about', 0, 0, 1)[0].addr;
  assert.equal(addr.length, 67);
  const m = qrMatrix(addr, 'M');
  assert.equal(m.count, 37);
  const { canvas, calls } = recordingCanvas(148);
  await withCanvas(canvas, () => drawQR(addr));
  assert.deepEqual(calls[0], ['rect', '#ffffff', 0, 0, 148, 148]);
  const s = 148 / 41;
  const want = [];
  for (let y = 0; y < 37; y++) {
    for (let x = 0; x < 37; x++) {
      if (m.rows[y][x]) want.push(['rect', '#04140f', Math.floor((x + 2) * s), Math.floor((y + 2) * s), 4, 4]);
    }
  }
  assert.deepEqual(calls.slice(1), want);
  // The finder corner starts 7 pixels in and its squares overlap by a fraction.
  assert.deepEqual(calls[1].slice(2), [7, 7, 4, 4]);
});

test('text no code can hold shows "QR error"; no canvas draws nothing', async () => {
  const { canvas, calls } = recordingCanvas(148);
  await withCanvas(canvas, () => drawQR('x'.repeat(4000)));
  assert.deepEqual(calls, [
    ['rect', '#ffffff', 0, 0, 148, 148],
    ['text', '#63768a', '11px sans-serif', 'QR error', 8, 20],
  ]);
  await withCanvas(null, () => assert.doesNotReject(() => drawQR('ovrel:x')));
});

test('of two drawings in flight, only the later one paints', async () => {
  const { canvas, calls } = recordingCanvas(148);
  await withCanvas(canvas, () => Promise.all([drawQR('ovrel:first'), drawQR('x'.repeat(4000))]));
  assert.deepEqual(calls, [
    ['rect', '#ffffff', 0, 0, 148, 148],
    ['text', '#63768a', '11px sans-serif', 'QR error', 8, 20],
  ]);
});
