// Pool settings: the record with its defaults, the pool user name, each
// engine's argument list, the summary rows and what a reload puts back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  POOL_PASS, poolArgs, poolRecord, poolRecordJson, poolUser, restoredFields, summaryRows,
} from '../../../ui/core/pool.js';

const ADDR = 'ovrel:qexample';
const cfg = poolRecord({ url: ' stratum+tcp://127.0.0.1:3333 ', wallet: ADDR, worker: '', pass: '' });

test('empty fields take their defaults; the placeholder password is one character', () => {
  assert.equal(POOL_PASS.length, 1);
  assert.deepEqual(cfg, { url: 'stratum+tcp://127.0.0.1:3333', wallet: ADDR, worker: 'rig1', pass: POOL_PASS });
  assert.equal(poolUser(cfg), `${ADDR}.rig1`);
  assert.equal(poolRecord({ wallet: '  ' }, 'ovrel:qprimary').wallet, 'ovrel:qprimary', 'the open account fills the payout address');
  assert.equal(poolRecord({}, undefined).wallet, '', 'no account, no address');
  assert.equal(poolRecordJson(cfg), JSON.stringify({ url: cfg.url, wallet: ADDR, worker: 'rig1', pass: POOL_PASS }));
});

test('each engine gets its own arguments', () => {
  const c = poolRecord({ url: 'stratum+tcp://127.0.0.1:3333', wallet: ADDR, worker: 'w 1', pass: 'p w' });
  const user = `${ADDR}.w 1`;
  const cases = [
    ['lolminer', ['--algo', 'OVREL', '--pool', c.url, '--user', user, '--pass', 'p w']],
    ['bzminer', ['-a', 'ovrel', '-p', c.url, '-w', user]],
    ['srbminer', ['--algorithm', 'ovrel', '--pool', c.url, '--wallet', user, '--password', 'p w']],
  ];
  for (const [key, want] of cases) assert.deepEqual(poolArgs(key, c, '--ignored {url}'), want, key);
  assert.ok(!poolArgs('bzminer', c).some((a) => a.includes('p w')), 'bzminer never gets the password');
});

test('custom arguments: placeholders filled, then split at white space', () => {
  const hint = '--algo OVREL --pool {url} --user {user} --pass {pass}';
  const cases = [
    [hint, cfg, ['--algo', 'OVREL', '--pool', cfg.url, '--user', `${ADDR}.rig1`, '--pass', POOL_PASS]],
    ['', cfg, []],
    ['   \t ', cfg, []],
    ['  -o {url}\t-u {user}  -o {url} ', cfg, ['-o', cfg.url, '-u', `${ADDR}.rig1`, '-o', cfg.url]],
    // White space inside a value splits it here, and only here.
    ['--user {user} --pass {pass}', { ...cfg, worker: 'a b', pass: 'c  d' }, ['--user', `${ADDR}.a`, 'b', '--pass', 'c', 'd']],
    // {url} first, then {user}, then {pass}: a value holding a later placeholder is filled again.
    ['{url}', { ...cfg, url: 'x{pass}' }, [`x${POOL_PASS}`]],
    ['{URL} {nope}', cfg, ['{URL}', '{nope}']],
  ];
  for (const [line, c, want] of cases) {
    assert.deepEqual(poolArgs('custom', c, line), want, line);
    assert.deepEqual(poolArgs('other', c, line), want, 'any other key is custom');
  }
  assert.equal(poolArgs('custom', cfg, hint).length, 8);
});

test('markup stays text in the summary rows', () => {
  const c = poolRecord({ url: '<img src=x onerror=alert(1)>', wallet: ADDR, worker: '<b>rig</b>', pass: '&amp;' });
  assert.deepEqual(summaryRows(c), [
    ['URL', '<img src=x onerror=alert(1)>'],
    ['Worker / user', `${ADDR}.<b>rig</b>`],
    ['Password', '&amp;'],
  ]);
});

test('a reload puts back the url and the worker only', () => {
  const saved = JSON.stringify({ url: 'stratum+tcp://127.0.0.1:1', wallet: ADDR, worker: 'rig9', pass: 'secret' });
  const cases = [
    [saved, { url: 'stratum+tcp://127.0.0.1:1', worker: 'rig9' }],
    [JSON.stringify({ url: 'u' }), { url: 'u' }],
    [JSON.stringify({ url: 5, worker: null }), {}],
    ['{not json', {}],
    ['null', {}],
    ['"text"', {}],
    [null, {}],
  ];
  for (const [s, want] of cases) assert.deepEqual(restoredFields(s), want, String(s));
});
