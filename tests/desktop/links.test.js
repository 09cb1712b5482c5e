import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, useFolders, eventually, log } from './harness.js';

// A stand-in for the user's browser and mail program: GIO finds it through the data home's
// applications/ folder and records every address it is asked to open.
function installFakeOpener(folders) {
  const opened = join(folders.base, 'opened.txt');
  const script = folders.install('fake-opener', `#!/bin/sh\necho "$1" >> '${opened}'\n`);
  const apps = join(folders.dataHome, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, 'fake-opener.desktop'), `[Desktop Entry]
Type=Application
Name=Fake opener
Exec=${script} %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
NoDisplay=true
`);
  const mime = `[Default Applications]
x-scheme-handler/http=fake-opener.desktop
x-scheme-handler/https=fake-opener.desktop
x-scheme-handler/mailto=fake-opener.desktop
x-scheme-handler/tel=fake-opener.desktop
`;
  writeFileSync(join(apps, 'mimeapps.list'), mime);
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n') : []);
}

async function addLink(app, id, href, target) {
  await app.eval(`const a = document.createElement('a');
    a.id = arguments[0]; a.href = arguments[1]; a.textContent = 'link ' + arguments[0];
    if (arguments[2]) a.target = arguments[2];
    a.style = 'position:fixed;top:10px;left:300px;z-index:99999;background:#fff;color:#000;padding:8px';
    document.body.append(a);`, id, href, target || null);
  const el = await app.wd.req('POST', `/session/${app.sid}/element`, { using: 'css selector', value: `#${id}` });
  return Object.values(el)[0];
}

async function click(app, element, modifier) {
  if (!modifier) return app.wd.req('POST', `/session/${app.sid}/element/${element}/click`, {});
  return app.wd.req('POST', `/session/${app.sid}/actions`, {
    actions: [
      { type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: modifier }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: modifier }] },
      { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pause', duration: 0 },
        { type: 'pointerMove', origin: 'viewport', x: 320, y: 20 },
        { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] },
    ],
  });
}

test('outside links open in the system and the page stays put', async (t) => {
  const folders = useFolders(t);
  const opened = installFakeOpener(folders);
  const app = await launchApp({ folders });
  try {
    const start = await app.eval('return location.href');

    log('target=_blank https link');
    await click(app, await addLink(app, 'l1', 'https://explorer.example.org/tx/abc', '_blank'));
    assert.ok(await eventually(() => opened().includes('https://explorer.example.org/tx/abc')), opened().join());

    log('Ctrl-click on a plain http link');
    await click(app, await addLink(app, 'l2', 'http://example.org/ctrl'), '\uE009');
    assert.ok(await eventually(() => opened().includes('http://example.org/ctrl')), opened().join());

    log('mailto with a new-window target');
    await click(app, await addLink(app, 'l3', 'mailto:team@example.org', '_blank'));
    assert.ok(await eventually(() => opened().includes('mailto:team@example.org')), opened().join());

    log('a file: link is not handed to the system');
    await click(app, await addLink(app, 'l4', 'file:///etc/hostname', '_blank'));
    await new Promise((r) => setTimeout(r, 700));
    assert.ok(!opened().some((u) => u.startsWith('file:')), opened().join());

    assert.equal(await app.eval('return location.href'), start);
    assert.equal(await app.eval('return typeof window.ovrel.invoke'), 'function');
  } finally {
    await app.close();
  }
});
