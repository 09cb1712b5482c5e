// Sources of a transaction and the history export: the figures of the history rows, to the velk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { csvCell, csvRow, historyCsv, mergeHistories, ovlFixed } from '../../../ui/core/history-csv.js';
import { labelledSource, sourceOf } from '../../../ui/core/sources.js';
import { labelBook, withLabel } from '../../../ui/core/labels.js';
import { txFigures } from '../../../ui/core/tx-figures.js';
import { parseOvl } from '../../../ui/core/amount.js';
import { dailyEarnings } from '../../../ui/core/earnings.js';

const ME = 'ovrel:qme';
const ME2 = 'ovrel:qme2';
const THEM = 'ovrel:qthem';
const mine = new Set([ME, ME2]);
const U64 = (1n << 64n) - 1n;
const T0 = Date.UTC(2027, 0, 1, 12, 30, 5);

const out = (addr, amount) => ({ script_public_key_address: addr, amount });
const inp = (addr, amount) => ({ previous_outpoint_address: addr, previous_outpoint_amount: amount });
const tx = (id, inputs, outputs, time = T0) => ({ transaction_id: id, block_time: time, inputs, outputs });

// The table: each transaction with the row the export must write for it.
const TABLE = [
  [tx('r1', [], [out(ME, 5000000000n)]),
    ['2027-01-01T12:30:05.000Z', 'r1', 'Received', '50.00000000', '', '', 'Mining reward', ME]],
  [tx('big', [], [out(ME2, U64)]),
    ['2027-01-01T12:30:05.000Z', 'big', 'Received', '184467440737.09551615', '', '', 'Mining reward', ME2]],
  [tx('pay', [inp(THEM, 400000000n)], [out(ME, 321000000n), out(THEM, 78980000n)]),
    ['2027-01-01T12:30:05.000Z', 'pay', 'Received', '3.21000000', '', '', '', ME]],
  [tx('sent', [inp(ME, 1000000000n)], [out(THEM, 100000000n), out(ME, 899980000n)]),
    ['2027-01-01T12:30:05.000Z', 'sent', 'Sent', '1.00020000', '0.00020000', '', '', THEM]],
  [tx('move', [inp(ME, 1000000000n), inp(ME2, 1n)], [out(ME2, 999980001n)]),
    ['2027-01-01T12:30:05.000Z', 'move', 'Sent', '0.00020000', '0.00020000', '', 'Between your addresses', ME2]],
  [tx('other', [], [out(THEM, 5n)], null),
    ['', 'other', 'Received', '0.00000000', '', '', '', '']],
  [{ transactionId: 'alt', block_time: T0, inputs: [inp(ME, 1n)], outputs: [out(THEM, 1n)] },
    ['2027-01-01T12:30:05.000Z', 'alt', 'Sent', '0.00000001', '0.00000000', '', '', THEM]],
];

test('every row of the export: date in UTC, direction, exact amount, fee the wallet paid, source, address', () => {
  for (const [t, want] of TABLE) assert.deepEqual(csvRow(t, mine, labelBook()), want, want[1]);
});

test('the export tells the same figures as the history rows', () => {
  for (const [t] of TABLE) {
    const f = txFigures(t, mine);
    const row = csvRow(t, mine, labelBook());
    assert.equal(row[2], f.direction);
    assert.equal(parseOvl(row[3]) ?? 0n, f.amount, f.id);
  }
  // The signed sum of the rows is what the transactions left in the wallet.
  const net = TABLE.reduce((s, [t]) => s + txFigures(t, mine).net, 0n);
  const rows = TABLE.map(([t]) => csvRow(t, mine, labelBook()));
  const summed = rows.reduce((s, r) => s + (r[2] === 'Sent' ? -1n : 1n) * (parseOvl(r[3]) ?? 0n), 0n);
  assert.equal(summed, net);
});

test('a labelled transaction without inputs is what its label says, not a mining reward', () => {
  const funding = TABLE[0][0];
  const move = TABLE[4][0];
  const book = withLabel(withLabel(labelBook(), 'tx', 'r1', 'Faucet'), 'tx', 'move', 'Tidy up');
  assert.equal(sourceOf(funding, mine), 'reward');
  assert.equal(labelledSource(funding, mine, book), null);
  assert.equal(labelledSource(move, mine, book), 'self', 'a move stays a move');
  assert.deepEqual(csvRow(funding, mine, book).slice(5, 7), ['Faucet', '']);
  assert.equal(sourceOf(tx('x', [], []), mine), null);
  assert.equal(sourceOf(tx('y', [inp(THEM, 1n)], [out(ME, 1n)]), mine), null, 'paid by someone else');
});

test('cells are quoted where needed and never read as formulas', () => {
  const cases = [
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['two\nlines', '"two\nlines"'],
    ['=HYPERLINK("http://x")', '"\'=HYPERLINK(""http://x"")"'],
    ['+1', "'+1"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tx', "'\tx"],
    ['', ''],
  ];
  for (const [raw, want] of cases) assert.equal(csvCell(raw), want, raw);
  const book = withLabel(labelBook(), 'tx', 'r1', '=1+1, "boss"');
  const text = historyCsv([TABLE[0][0]], mine, book);
  const lines = text.split('\r\n');
  assert.equal(lines.length, 3);
  assert.ok(lines[0].startsWith('Date (UTC),Transaction id,Direction,Amount (OVL),'));
  assert.equal(lines[1], `2027-01-01T12:30:05.000Z,r1,Received,50.00000000,,"'=1+1, ""boss""",,${ME}`);
});

test('OVL with all 8 decimals straight from the integers', () => {
  const cases = [[0n, '0.00000000'], [1n, '0.00000001'], [100000000n, '1.00000000'], [U64, '184467440737.09551615'],
    [-150000000n, '-1.50000000'], [(1n << 53n) + 1n, '90071992.54740993']];
  for (const [v, want] of cases) assert.equal(ovlFixed(v), want);
  assert.throws(() => ovlFixed(1.5), TypeError);
});

test('pages read while blocks arrive overlap: each transaction once, newest first', () => {
  const a = tx('a', [], [out(ME, 1n)], T0 + 3000);
  const b = tx('b', [], [out(ME, 1n)], T0 + 2000);
  const c = tx('c', [], [out(ME, 1n)], T0 + 1000);
  const n = tx('n', [], [out(ME, 1n)], T0 + 4000);
  const merged = mergeHistories([[a, b], [b, c], [n, a]]);
  assert.deepEqual(merged.map((t) => t.transaction_id), ['n', 'a', 'b', 'c']);
});

test('earnings per UTC day over the last 30 days, rewards only, exact total', () => {
  const day = 86400000;
  const now = Date.UTC(2027, 0, 31, 8, 0, 0);
  const txs = [
    tx('t1', [], [out(ME, 5000000000n)], Date.UTC(2027, 0, 31, 0, 0, 1)),
    tx('t2', [], [out(ME2, 5000000001n)], Date.UTC(2027, 0, 31, 7, 0, 0)),
    tx('y', [], [out(ME, 7n)], Date.UTC(2027, 0, 30, 23, 59, 59)),
    tx('first', [], [out(ME, 3n)], Date.UTC(2027, 0, 2, 0, 0, 0)),
    tx('old', [], [out(ME, 1000n)], Date.UTC(2027, 0, 1, 23, 59, 59)), // 31 days ago: outside
    tx('pay', [inp(THEM, 9n)], [out(ME, 9n)], now - day), // a payment, no reward
    tx('lab', [], [out(ME, 11n)], now), // labelled: not a reward
    tx('notime', [], [out(ME, 13n)], null),
  ];
  const book = withLabel(labelBook(), 'tx', 'lab', 'Faucet');
  const { days, total } = dailyEarnings(txs, mine, book, now);
  assert.equal(days.length, 30);
  assert.equal(days[0].day, '2027-01-02');
  assert.deepEqual(days[29], { day: '2027-01-31', velk: 10000000001n, count: 2 });
  assert.deepEqual(days[28], { day: '2027-01-30', velk: 7n, count: 1 });
  assert.deepEqual(days[0], { day: '2027-01-02', velk: 3n, count: 1 });
  assert.equal(total, 10000000011n);
});
