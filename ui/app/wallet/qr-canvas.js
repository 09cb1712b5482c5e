// The receive address as a QR code on the wallet's canvas.

import { core, loadCore } from '../core.js';
import { $ } from '../dom.js';

export function drawQR(text) {
  const canvas = $('w-qr');
  const ctx = canvas?.getContext?.('2d');
  if (!ctx) return;
  if (!core) {
    // The code's matrix comes with the wallet core; draw once it is there.
    loadCore().then(() => drawQR(text), (e) => console.error(e));
    return;
  }
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  let m;
  try {
    m = core.qrMatrix(String(text), 'M');
  } catch {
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
