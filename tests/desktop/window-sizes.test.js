// The real window resized while the Wallet tab is out of sight: back on the tab, the receive
// code is on screen again, as the picture a person sees (the window's own screenshot), not
// only in the canvas's pixels.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { launchApp, useFolders, log } from './harness.js';

const KEY = '0000000000000000000000000000000000000000000000000000000000000002';
const PW = 'Window-sizes-9';
const folders = useFolders();
let app;

after(async () => {
  await app?.close();
});

// The mean brightness (0 to 1) of a rectangle of a PNG, measured by ImageMagick.
function brightness(png, { x, y, width, height }) {
  const crop = `${Math.round(width)}x${Math.round(height)}+${Math.round(x)}+${Math.round(y)}`;
  return Number(execFileSync('convert', [png, '-crop', crop, '+repage', '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:']).toString());
}

async function codeOnScreen(name) {
  const rect = await app.eval("const r = document.getElementById('w-qr').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };");
  const png = await app.screenshot(join(folders.base, `${name}.png`));
  return brightness(png, rect);
}

test('the receive code survives a resize while another tab shows', async () => {
  app = await launchApp({ folders });
  log('open a wallet');
  await app.click('nav-wallet');
  await app.click('w-show-import');
  await app.eval(`document.getElementById('w-impkey').value = arguments[0];
    document.getElementById('w-imppass').value = arguments[1];
    document.getElementById('w-import-btn').click();`, KEY, PW);
  await app.waitForText('toast', 'Wallet imported.', { timeout: 30000 });
  await app.waitFor(`const c = document.getElementById('w-qr');
    return c.getContext('2d').getImageData(0, 0, 1, 1).data[0] === 255;`);
  // A QR code on its white ground: mostly light.
  const before = await codeOnScreen('before');
  assert.ok(before > 0.5, `the code shows at first (brightness ${before})`);

  for (const [width, height] of [[800, 600], [1024, 700]]) {
    log(`to the Mining tab, the window to ${width}×${height}, back to the Wallet`);
    await app.click('nav-mining');
    await app.setRect({ x: 0, y: 0, width, height });
    await app.waitFor(`return window.innerWidth === ${width} && window.innerHeight === ${height}`);
    await app.click('nav-wallet');
    await app.waitFor('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');
    const shown = await codeOnScreen(`after-${width}`);
    assert.ok(shown > 0.5, `the code shows again at ${width}×${height} (brightness ${shown})`);
  }
});
