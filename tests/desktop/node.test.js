// The Network screen in the real application against the fake node daemon, control tool,
// what-is-my-IP service and `df`: a public node starts, syncs, shows its peers and uptime,
// switches to archival, stops; the dashboard's cards follow; a slow what-is-my-IP service
// holds up nothing else.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, mkdirSync, writeFileSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, useFolders, pidsOf, eventually, log, shotFile } from './harness.js';
import { startFakeIpService } from '../fixtures/fake-ip-service.js';

const FIXTURES = new URL('../fixtures/', import.meta.url);
const fixture = (name) => readFileSync(new URL(name, FIXTURES), 'utf8');
const PUBLIC_IP = '203.0.113.7';

let folders, ip, app, argsFile;

// `df` is the host's; a stand-in earlier on PATH reports 450 GB free (450,000,000 KiB), so the
// archival warning is asked for whatever this machine's disk holds.
function installFakeDf() {
  const dir = join(folders.base, 'path');
  mkdirSync(dir, { recursive: true });
  const df = join(dir, 'df');
  writeFileSync(df, '#!/bin/sh\necho "Filesystem 1K-blocks Used Available Use% Mounted on"\n' +
    'echo "/dev/fake 900000000 450000000 450000000 50% /"\n');
  chmodSync(df, 0o755);
  return dir;
}

before(async () => {
  folders = useFolders();
  folders.install('ovreld', fixture('fake-ovreld'));
  folders.install('ovrelctl', fixture('fake-ovrelctl'));
  argsFile = join(folders.base, 'ovreld-args.txt');
  ip = await startFakeIpService({ answer: ` ${PUBLIC_IP}\n` });
  app = await launchApp({
    folders,
    env: {
      OVREL_PUBLIC_IP_URL: ip.url,
      PATH: `${installFakeDf()}:${process.env.PATH}`,
      // Each sync stage is in the log long enough for a 4-second poll to see some of them.
      FAKE_OVRELD_INTERVAL_MS: '1500',
      FAKE_OVRELD_ARGS_FILE: argsFile,
      FAKE_OVRELCTL_PEERS: '4',
    },
  });
});

after(async () => {
  await app?.close();
  await ip?.close();
  // Closing the window killed the daemon.
  assert.ok(await eventually(async () => (await pidsOf(folders.resources)).length === 0), 'nothing left running');
});

const cls = (id) => app.eval('return document.getElementById(arguments[0]).className', id);
const starts = () => (existsSync(argsFile) ? readFileSync(argsFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []);
const daemons = () => pidsOf(join(folders.resources, 'bin', 'ovreld'));

async function card() {
  return app.eval(`return Object.fromEntries(['nn-state', 'nn-dot', 'nn-mode', 'nn-peers', 'nn-uptime', 'nn-reach',
    'nn-detail', 'd-nn', 'd-nn-dot', 'd-sync', 'd-sync-dot']
    .map((i) => [i, i.endsWith('dot') ? document.getElementById(i).className : document.getElementById(i).textContent]))`);
}

test('a public node: start, sync, peers, uptime, archival switch, stop', async () => {
  log('dashboard: no node yet');
  await app.waitForText('d-sync', 'Not running');
  assert.equal(await cls('d-sync-dot'), 'dot r');
  assert.equal(await app.text('d-nn'), 'Off');

  log('Network tab: off, reachability from the LAN and public probes');
  await app.click('nav-network');
  await app.waitFor("return ['nn-reach', 'nn-peers'].every((i) => document.getElementById(i).textContent !== '-')");
  let c = await card();
  assert.equal(c['nn-state'], 'Not running');
  assert.equal(c['nn-dot'], 'dot r');
  assert.equal(c['nn-mode'], '-');
  // The LAN address is this machine's (or 127.0.0.1 without a route), never the public one.
  assert.equal(c['nn-reach'], 'Behind NAT · forward 22111');
  assert.equal(c['nn-peers'], '4', 'the control tool is asked even with no node');
  assert.ok(ip.requests.length >= 1, 'the what-is-my-IP setting is used');

  log('start a public pruned node');
  await app.click('nn-start');
  await app.waitForText('toast', 'Public node starting.');
  // The fake writes its arguments once it is up.
  await eventually(() => starts().length === 1);
  assert.deepEqual(starts(), [[`--appdir=${join(folders.appData, 'node')}`, '--utxoindex',
    '--rpclisten=127.0.0.1:22110', '--listen=0.0.0.0:22111', `--externalip=${PUBLIC_IP}`]]);
  const [first] = await daemons();
  assert.ok(first, 'the daemon runs');

  log('sync stages move on to "Synced"');
  const seen = [];
  await app.waitFor(`const s = document.getElementById('nn-state').textContent;
    (window.__seen ??= []).at(-1) !== s && window.__seen.push(s);
    return s === 'Synced'`, { timeout: 30000, interval: 100 });
  seen.push(...await app.eval('return window.__seen'));
  assert.ok(seen.some((s) => s.startsWith('Syncing')), `a syncing stage was shown first: ${seen}`);
  c = await card();
  assert.equal(c['nn-dot'], 'dot g');
  assert.equal(c['nn-mode'], 'Public');
  assert.match(c['nn-uptime'], /^\d+s$/);
  assert.equal(c['nn-detail'], 'Your node is public and helping the network.');
  assert.equal(c['nn-peers'], '4');
  assert.equal(c['d-nn'], 'Public · synced');
  assert.equal(c['d-nn-dot'], 'dot g');
  // The dashboard's sync card has its own 4-second poll.
  await app.waitForText('d-sync', 'Synced', { timeout: 10000 });
  assert.equal(await cls('d-sync-dot'), 'dot g');
  await app.screenshot(shotFile('ovrel-node-synced.png'));

  log('archival: free space shown, the warning asked, stop, pause, start');
  await app.click('nn-seg-archival');
  await app.waitForText('nn-disk', '450 GB');
  // The question comes in the page's own dialog: note its text and accept it.
  await app.eval(`window.__asked = [];
    new MutationObserver(() => {
      const dlg = document.querySelector('dialog.dlg[open]');
      if (!dlg || dlg.dataset.seen) return;
      dlg.dataset.seen = '1';
      window.__asked.push(dlg.querySelector('p').textContent);
      dlg.querySelector('.btn:not(.ghost)').click();
    }).observe(document.body, { childList: true, subtree: true, attributes: true });`);
  const clicked = Date.now();
  await app.click('nn-start');
  await app.waitForText('toast', /^Archival node starting\./);
  const pause = Date.now() - clicked;
  assert.deepEqual(await app.eval('return window.__asked'),
    ['Archival needs about 600 GB free and this drive has about 450 GB. Start anyway?']);
  assert.ok(pause >= 900, `the old daemon is given its pause (${pause} ms)`);
  await eventually(() => starts().length === 2);
  assert.deepEqual(starts()[1], [`--appdir=${join(folders.appData, 'node-archival')}`, '--utxoindex',
    '--rpclisten=127.0.0.1:22110', '--listen=0.0.0.0:22111', `--externalip=${PUBLIC_IP}`, '--archival']);
  assert.ok(await eventually(async () => {
    const now = await daemons();
    return now.length === 1 && now[0] !== first;
  }), 'one daemon, the new one');
  await app.waitForText('nn-mode', 'Archival · public');
  assert.match(await app.text('nn-state'), /^Syncing/, 'a fresh log: syncing again');
  assert.equal((await app.invoke('node_status')).value.mode, 'public-archival');
  await app.screenshot(shotFile('ovrel-node-archival.png'));

  log('stop');
  await app.click('nn-stop');
  await app.waitForText('toast', 'Node stopped.');
  await app.waitForText('nn-state', 'Not running');
  c = await card();
  assert.deepEqual([c['nn-dot'], c['nn-mode'], c['nn-uptime'], c['d-nn'], c['d-nn-dot']], ['dot r', '-', '-', 'Off', 'dot r']);
  assert.ok(await eventually(async () => (await daemons()).length === 0), 'the daemon is gone');
  await app.waitForText('d-sync', 'Not running', { timeout: 10000 });
});

test('a slow what-is-my-IP service freezes nothing', async () => {
  await app.invoke('stop_node');
  ip.set({ delayMs: 4000 });
  log('public_ip waits on the service; node_status and disk_free_gb answer meanwhile');
  await app.eval(`window.__ip = null;
    window.ovrel.invoke('public_ip').then((v) => { window.__ip = v; });`);
  const status = await app.run(`const s = await window.ovrel.invoke('node_status');
    const gb = await window.ovrel.invoke('disk_free_gb');
    return { running: s.running, gb, ipYet: window.__ip }`);
  assert.deepEqual(status.value, { running: false, gb: 450, ipYet: null });
  await app.waitFor('return window.__ip !== null', { timeout: 10000 });
  assert.equal(await app.eval('return window.__ip'), PUBLIC_IP);

  log('a public start waits for the probe; the page keeps getting answers meanwhile');
  await app.eval(`window.__started = null;
    window.ovrel.invoke('start_network_node', { archival: false }).then((v) => { window.__started = v; });`);
  const during = await app.run(`const s = await window.ovrel.invoke('node_status');
    return { running: s.running, started: window.__started }`);
  assert.deepEqual(during.value, { running: false, started: null });
  await app.waitFor('return window.__started !== null', { timeout: 10000 });
  assert.equal(await app.eval('return window.__started'), 'started');
  assert.equal((await app.invoke('stop_node')).value, 'stopped');
  ip.set({ delayMs: 0 });
});
