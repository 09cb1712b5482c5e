import '../../helpers/local-settings.js';
import { test, describe, mock, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../../helpers/fake-dom.js';
import { fmtDifficulty, fmtHash, pwStrength, short, velkToOvl } from '../../../../ui/core/format.js';
import { toast, TOAST_MS } from '../../../../ui/screens/kit/toast.js';
import { $, setDot } from '../../../../ui/screens/kit/dom.js';
import { onTab, tab } from '../../../../ui/screens/kit/tabs.js';
import { invoke, isDesktop } from '../../../../ui/services/bridge.js';
import { APP_VERSION } from '../../../../ui/core/version.js';
import { FEE_VELK } from '../../../../ui/core/constants.js';

afterEach(() => { delete globalThis.document; });

test('environment values outside the desktop shell', () => {
  assert.equal(invoke, null);
  assert.equal(isDesktop, false);
  assert.equal(APP_VERSION, '2.3.0');
  assert.equal(FEE_VELK, 20000n);
  assert.equal($('anything'), null, 'no document: nothing, not a throw');
});

describe('velkToOvl', () => {
  const cases = [
    [100000000n, '1'],
    [123456789n, '1.23456789'],
    [123456789, '1.23456789'],
    ['123456789', '1.23456789'],
    [0n, '0'],
    [1n, '0.00000001'],
    [20000n, '0.0002'],
    [150000000000n, '1,500'],
    // Above 2^53 velk: every digit survives.
    [18446744073709551615n, '184,467,440,737.09551615'],
    ['18446744073709551615', '184,467,440,737.09551615'],
    [-250000000n, '-2.5'],
  ];
  for (const [velk, want] of cases) {
    test(`${typeof velk} ${velk} → ${want}`, () => assert.equal(velkToOvl(velk, 'en-US'), want));
  }
  test('follows the locale', () => assert.equal(velkToOvl(123456789000n, 'de-DE'), '1.234,56789'));
});

test('short', () => {
  const addr = 'ovrel:qpz0cwwx9kn6a3gz4qsr3jznphd8lwm9tx0zhpq2mzqtfkz8fx8tqu3aylj5x';
  const table = [
    [[''], ''],
    [[null], ''],
    [[undefined], ''],
    [['0123456789'], '0123456789…456789'],
    [[addr], `${addr.slice(0, 14)}…${addr.slice(-6)}`],
    [[addr, 24], `${addr.slice(0, 24)}…${addr.slice(-6)}`],
  ];
  for (const [args, want] of table) assert.equal(short(...args), want, JSON.stringify(args));
});

test('fmtHash', () => {
  const table = [
    [0, '0.00 H/s'],
    [9.994, '9.99 H/s'],
    [42.04, '42.0 H/s'],
    [999.4, '999 H/s'],
    [999.6, '1000 H/s'],
    [1000, '1.00 KH/s'],
    [1234, '1.23 KH/s'],
    [56789000, '56.8 MH/s'],
    [2469135, '2.47 MH/s'],
    [2.47e12, '2.47 TH/s'],
    [1e15, '1.00 PH/s'],
    [1e21, '1000000 PH/s'],
    ['1234', '1.23 KH/s'],
    [1234n, '1.23 KH/s'],
  ];
  for (const [rate, want] of table) assert.equal(fmtHash(rate), want, String(rate));
});

test('pwStrength', () => {
  const red = 'var(--red)', gold = 'var(--gold)', teal = 'var(--teal)';
  const table = [
    ['', 'Too short (min 8 characters)', red],
    ['Ab1!xyz', 'Too short (min 8 characters)', red],
    ['abcdefgh', 'Weak password', gold],
    ['abcdefghijk1', 'OK password', gold], // 11 letters and a digit: length and digit
    ['Abcdef1!xy', 'Strong password', teal],
    ['aaaaaaaaaaa1', 'OK password', gold],
    ['aaaaaaaaaaaA', 'OK password', gold],
    ['Abcdefgh', 'Weak password', gold],
    ['Abcdefghijk1!', 'Strong password', teal],
    ['pässwörter', 'Weak password', gold], // non-ASCII letters count as symbols: score 2
  ];
  for (const [pw, label, color] of table) {
    assert.deepEqual(pwStrength(pw), { label, color }, pw);
  }
});

test('setDot tolerates a missing element', () => {
  globalThis.document = fakeDocument(['net-dot']);
  setDot('net-dot', 'r');
  assert.equal(document.getElementById('net-dot').className, 'dot r');
  setDot('missing', 'g');
});

test('a newer toast gets its own full showing time', () => {
  mock.timers.enable({ apis: ['setTimeout'] });
  try {
    globalThis.document = fakeDocument(['toast']);
    const el = document.getElementById('toast');
    toast('first');
    assert.equal(el.className, 'toast show ok');
    assert.equal(el.textContent, 'first');
    mock.timers.tick(1000);
    toast('<b>second</b>', false);
    assert.equal(el.textContent, '<b>second</b>', 'text, never markup');
    assert.equal(el.className, 'toast show err');
    mock.timers.tick(TOAST_MS - 1); // the first toast's timer would have fired by now
    assert.equal(el.className, 'toast show err');
    mock.timers.tick(1);
    assert.equal(el.className, 'toast');
  } finally {
    mock.timers.reset();
  }
});

test('tab shows one section, marks one entry and runs its hooks', () => {
  const tabs = ['dash', 'wallet', 'mining', 'network', 'earn'];
  globalThis.document = fakeDocument(tabs.flatMap((t) => [`tab-${t}`, `nav-${t}`]));
  const ran = [];
  onTab('mining', () => ran.push('pollMine'));
  onTab('mining', () => { throw new Error('one broken screen'); });
  onTab('mining', () => ran.push('startSyncPoll'));
  tab('mining');
  for (const t of tabs) {
    assert.equal(document.getElementById(`tab-${t}`).hidden, t !== 'mining', t);
    assert.equal(document.getElementById(`nav-${t}`).classList.contains('on'), t === 'mining', t);
  }
  assert.deepEqual(ran, ['pollMine', 'startSyncPoll']);
  tab('settings'); // not a tab: nothing changes
  assert.equal(document.getElementById('tab-mining').hidden, false);
  assert.throws(() => onTab('settings', () => {}));
});

test('difficulty: grouped digits below a billion, a scale suffix from there on', () => {
  const cases = [
    [1234567.5, '1,234,567.5'], [999999999, '999,999,999'], [198278414635.224, '198.28 G'],
    [1e9, '1.00 G'], [2.5e12, '2.50 T'], [12345678901234567, '12.35 P'],
  ];
  for (const [d, text] of cases) assert.equal(fmtDifficulty(d, 'en-US'), text, String(d));
});
