// Inside the desktop application the worker reaches its model runner only
// through the native relay: the exact `local_http` calls, and how their
// answers and failures come back.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeBridge } from '../helpers/fake-bridge.js';

// Every command gets the answer a test sets.
const bridge = fakeBridge();
const { calls } = bridge;
bridge.otherwise = () => Promise.resolve('{}');
const earn = await import('../../../ui/services/earn.js');
const realFetch = globalThis.fetch;
globalThis.fetch = () => assert.fail('the runner is never fetched directly in the app');

test('GET and POST become local_http calls with the exact arguments', async () => {
  calls.length = 0;
  bridge.otherwise = () => Promise.resolve('{"models":[{"name":"tiny-test-model"}]}');
  assert.deepEqual(await earn.hget('http://127.0.0.1:11434/api/tags', null),
    { models: [{ name: 'tiny-test-model' }] });
  bridge.otherwise = () => Promise.resolve('{"message":{"content":"Negative"}}');
  const body = { model: 'tiny-test-model', stream: false };
  assert.deepEqual(await earn.hpost('http://127.0.0.1:11434/api/chat', body, 'sk-local'),
    { message: { content: 'Negative' } });
  assert.deepEqual(calls, [
    { name: 'local_http', args: { method: 'GET', url: 'http://127.0.0.1:11434/api/tags', body: '', auth: null } },
    { name: 'local_http',
      args: { method: 'POST', url: 'http://127.0.0.1:11434/api/chat', body: '{"model":"tiny-test-model","stream":false}', auth: 'sk-local' } },
  ]);
});

test('a relay error or an answer that is not JSON fails the call', async () => {
  for (const reply of [() => Promise.reject('HTTP 500'), () => Promise.resolve(''), () => Promise.resolve('<html>')]) {
    bridge.otherwise = reply;
    await assert.rejects(earn.hget('http://127.0.0.1:11434/api/tags', null));
    await assert.rejects(earn.hpost('http://127.0.0.1:11434/api/chat', {}, null));
  }
});

test.after(() => {
  globalThis.fetch = realFetch;
});
