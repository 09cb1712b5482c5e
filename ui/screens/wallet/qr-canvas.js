// The receive address, or a payment request, as a QR code on one of the wallet's canvases. The
// matrix is computed in the wallet worker, so showing a wallet does not load the cryptography on
// the page.

import { coreCall } from '../../services/wallet-client.js';
import { $ } from '../kit/dom.js';
import { latest } from '../../core/latest.js';

// One guard per canvas: a later drawing overtakes an earlier one on the same canvas only.
const drawings = new Map();
const drawingOn = (id) => {
  if (!drawings.has(id)) drawings.set(id, latest());
  return drawings.get(id);
};

/** Paints matrix `m` ({count, rows}) on the canvas, or "QR error" when there is none. */
export function paintQR(canvas, ctx, m) {
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  if (!m) {
    ctx.fillStyle = '#63768a';
    ctx.font = '11px sans-serif';
    ctx.fillText('QR error', 8, 20);
    return;
  }
  // A 2-module quiet zone keeps the code large on a small canvas; modules are
  // drawn a pixel wide enough to overlap, so no hairline gaps show.
  const s = canvas.width / (m.count + 4);
  const w = Math.ceil(s);
  ctx.fillStyle = '#04140f';
  for (let y = 0; y < m.count; y++) {
    for (let x = 0; x < m.count; x++) {
      if (m.rows[y][x]) ctx.fillRect(Math.floor((x + 2) * s), Math.floor((y + 2) * s), w, w);
    }
  }
}

/** Draws `text` as a QR code on canvas `id`; settles once it is drawn, or overtaken by a later drawing. */
export async function drawQR(text, id = 'w-qr') {
  if (!$(id)?.getContext?.('2d')) return;
  const ticket = drawingOn(id).take();
  const m = await coreCall('qrMatrix', String(text), 'M').catch(() => null);
  // The address may have changed meanwhile, and with it the canvas.
  const canvas = $(id);
  const ctx = canvas?.getContext?.('2d');
  if (!ticket.current() || !ctx) return;
  paintQR(canvas, ctx, m);
  repaintWhenShown(canvas);
}

// WebKitGTK drops the picture of a canvas that is out of sight while the window is resized: its
// pixels stay, the screen shows none. Putting its own pixels back whenever it comes into sight
// again (its size goes from nothing to something) brings the code back.
const watched = new WeakSet();
function repaintWhenShown(canvas) {
  if (watched.has(canvas) || typeof ResizeObserver !== 'function') return;
  watched.add(canvas);
  new ResizeObserver((entries) => {
    if (!entries.some((e) => e.contentRect.width > 0)) return;
    const ctx = canvas.getContext('2d');
    ctx.putImageData(ctx.getImageData(0, 0, canvas.width, canvas.height), 0, 0);
  }).observe(canvas);
}
