// Resume at the next start: what ran when the app closed is kept as it changes, and with the
// switch on it starts again, the miners only once a wallet is open.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';

const stored = new Map([
  ['ovrel_keep_running', JSON.stringify({ resumeStart: true })],
  ['ovrel_resume', JSON.stringify({
    miner: { address: 'ovrel:qminer' }, node: { mode: 'local' }, pool: { engine: '/opt/other-miner', args: ['-a'] },
    other: { x: 1 },
  })],
]);
globalThis.localStorage = { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => stored.set(k, String(v)) };

const r = await import('../../../ui/services/resume.js');
const { announce } = await import('../../../ui/services/account.js');

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((res) => setImmediate(res));
};

test('the record keeps what runs with its settings and drops what stopped', () => {
  const args = { miner: { address: 'ovrel:qnew' }, stratum: {}, node: { mode: 'public-pruned' } };
  r.resumeProgramsSeen({ miner: true, stratum: true, node: true, pool: false }, (role) => args[role]);
  assert.deepEqual(JSON.parse(stored.get('ovrel_resume')), args);
  r.resumeProgramsSeen({ stratum: false }, () => undefined);
  assert.deepEqual(Object.keys(JSON.parse(stored.get('ovrel_resume'))).sort(), ['miner', 'node']);
  // A program whose settings are unknown (adopted from an earlier run) is not kept.
  r.resumeProgramsSeen({ pool: true }, () => undefined);
  assert.equal('pool' in JSON.parse(stored.get('ovrel_resume')), false);
});

test('at start the node resumes at once and the miners once a wallet is open, in order', async () => {
  const started = [];
  const roles = r.resumeAtStart(async (role, args) => started.push([role, args]));
  assert.deepEqual(roles, ['node', 'miner', 'pool']);
  await settle();
  assert.deepEqual(started, [['node', { mode: 'local' }]], 'the record read at start, not the one written since');
  announce('figures');
  await settle();
  assert.equal(started.length, 1);
  announce('open');
  announce('open');
  await settle();
  assert.deepEqual(started.map(([role]) => role), ['node', 'miner', 'pool']);
  assert.deepEqual(started[2][1], { engine: '/opt/other-miner', args: ['-a'] });
});

test('with the switch off nothing resumes; an unreadable record resumes nothing', () => {
  stored.set('ovrel_keep_running', JSON.stringify({ resumeStart: false }));
  assert.deepEqual(r.resumePlan(null), []);
  assert.deepEqual(r.resumePlan({ miner: 'ovrel:q', node: null }), []);
});
