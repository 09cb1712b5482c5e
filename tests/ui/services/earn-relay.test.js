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
const { unloadModel } = await import('../../../ui/services/model-unload.js');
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

test('handing the GPU back asks an Ollama runner, and only it, to unload the model in a request of its own', async () => {
  bridge.otherwise = (name, args) => Promise.resolve(args.url.endsWith('/api/tags') ? '{"models":[{"name":"tiny-test-model"}]}' : '{"done":true}');
  let form = { runner: 'ollama', base: 'http://127.0.0.1:11434', key: '', model: '' };
  earn.useForm(() => form);
  assert.equal(await earn.earnDetectModel(), 'tiny-test-model');
  calls.length = 0;
  assert.equal(await unloadModel(), true);
  assert.deepEqual(calls, [{ name: 'local_http', args: { method: 'POST', url: 'http://127.0.0.1:11434/api/generate',
    body: '{"model":"tiny-test-model","keep_alive":0}', auth: null } }]);
  form = { runner: 'openai', base: 'http://127.0.0.1:1234', key: '', model: '' };
  calls.length = 0;
  assert.equal(await unloadModel(), false);
  assert.deepEqual(calls, [], 'no unload word in that interface: nothing is sent');
});

test.after(() => {
  globalThis.fetch = realFetch;
});
