// The AI worker's pure pieces: runner requests, prompts, reply matching and
// the reading of the coordinator's answers.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  RUNNERS, runnerFor, runnerFrom, hasTask, chatRequest, matchLabel, answerFrom, pickModel,
  workerId, registerBody, resultBody, readEarnings, workersText, addrText,
} from '../../../ui/core/earn.js';

const ADDR = 'ovrel:' + 'q'.repeat(61);

test('label matching takes the first label, in task order, that the reply names', () => {
  const cases = [
    [['Positive', 'Negative'], 'I think it is NEGATIVE.', 'Negative'],
    [['Positive', 'Negative'], 'neutral', 'Positive'],
    [['neg', 'negative'], 'negative', 'neg'],
    [['negative', 'neg'], 'neg', 'neg'],
    [['Positive', 'Negative'], '', 'Positive'],
    [['', 'Negative'], 'negative', '?'],
    [['', 'Negative'], 'nothing', '?'],
    [['Yes'], 'yes.', 'Yes'],
  ];
  for (const [labels, reply, want] of cases) {
    assert.equal(matchLabel(labels, reply), want, `${JSON.stringify(labels)} / ${reply}`);
  }
});

test('open answers are the reply trimmed; label answers are matched', () => {
  assert.equal(answerFrom({ ask: 'q' }, '  \n the answer \t'), 'the answer');
  assert.equal(answerFrom({ ask: 'q', labels: [] }, ' \n\t '), '');
  assert.equal(answerFrom({ ask: 'q', labels: ['A', 'B'] }, 'b'), 'B');
});

test('prompts and chat bodies for each runner are exact', () => {
  const label = { taskId: 't1', ask: 'Sentiment?', input: 'Great product', labels: ['Positive', 'Negative'] };
  const labelPrompt = 'Task: Sentiment?\nInput: Great product\n' +
    'Reply with exactly one of these labels and nothing else: Positive, Negative.';
  const open = { taskId: 't2', ask: '  Summarise:', input: 'A long text.  \n' };
  const openPrompt = 'Summarise:\n\nA long text.';

  const ollamaLabel = chatRequest(RUNNERS.ollama, 'tiny-test-model', label);
  assert.equal(ollamaLabel.path, '/api/chat');
  assert.equal(JSON.stringify(ollamaLabel.body), JSON.stringify({
    model: 'tiny-test-model', stream: false, options: { temperature: 0, num_predict: 30 },
    messages: [{ role: 'user', content: labelPrompt }],
  }));
  const ollamaOpen = chatRequest(RUNNERS.ollama, 'tiny-test-model', open);
  assert.equal(JSON.stringify(ollamaOpen.body), JSON.stringify({
    model: 'tiny-test-model', stream: false, options: { temperature: 0, num_predict: 700 },
    messages: [{ role: 'user', content: openPrompt }],
  }));

  const openaiLabel = chatRequest(RUNNERS.openai, 'tiny-test-model', label);
  assert.equal(openaiLabel.path, '/v1/chat/completions');
  assert.equal(JSON.stringify(openaiLabel.body), JSON.stringify({
    model: 'tiny-test-model', temperature: 0, max_tokens: 24,
    messages: [{ role: 'user', content: labelPrompt }],
  }));
  const openaiOpen = chatRequest(RUNNERS.openai, 'tiny-test-model', open);
  assert.equal(JSON.stringify(openaiOpen.body), JSON.stringify({
    model: 'tiny-test-model', temperature: 0, max_tokens: 700,
    messages: [{ role: 'user', content: openPrompt }],
  }));
});

test('absent parts of a task count as empty text in its prompt', () => {
  const label = chatRequest(RUNNERS.ollama, 'm', { taskId: 1, labels: ['x'] });
  assert.equal(label.body.messages[0].content,
    'Task: \nInput: \nReply with exactly one of these labels and nothing else: x.');
  const open = chatRequest(RUNNERS.ollama, 'm', { taskId: 1, input: ' only input ' });
  assert.equal(open.body.messages[0].content, 'only input');
});

test('runner replies and model lists are read per runner; anything missing is empty', () => {
  const o = RUNNERS.ollama;
  const a = RUNNERS.openai;
  assert.equal(o.replyText({ message: { content: 'Negative' } }), 'Negative');
  assert.equal(a.replyText({ choices: [{ message: { content: 'Positive' } }] }), 'Positive');
  for (const empty of [null, {}, { message: {} }, { choices: [] }, { choices: 'x' }, { message: { content: 3 } }]) {
    assert.equal(o.replyText(empty), '');
    assert.equal(a.replyText(empty), '');
  }
  assert.deepEqual(o.modelNames({ models: [{ name: 'tiny-test-model' }, { name: 'other-model' }] }),
    ['tiny-test-model', 'other-model']);
  assert.deepEqual(a.modelNames({ data: [{ id: 'tiny-test-model' }] }), ['tiny-test-model']);
  assert.deepEqual(o.modelNames({}), []);
  assert.deepEqual(a.modelNames({ data: null }), []);
  assert.deepEqual(o.modelNames({ data: [{ id: 'x' }] }), [], 'each runner reads its own member');
});

test('runner, base and token come from the form; unknown runners are Ollama', () => {
  assert.equal(runnerFor('openai'), RUNNERS.openai);
  for (const k of ['', 'other', 'toString', '__proto__', undefined]) assert.equal(runnerFor(k), RUNNERS.ollama, k);
  assert.deepEqual(runnerFrom('openai', '  ', ''), { runner: RUNNERS.openai, base: 'http://localhost:1234', token: null });
  assert.deepEqual(runnerFrom('ollama', '', '  '), { runner: RUNNERS.ollama, base: 'http://localhost:11434', token: null });
  assert.deepEqual(runnerFrom('openai', ' http://127.0.0.1:8080/ ', ' sk-1 '),
    { runner: RUNNERS.openai, base: 'http://127.0.0.1:8080/', token: 'sk-1' });
});

test('a typed model name wins; else the first listed; else none', () => {
  assert.equal(pickModel('  mine  ', ['listed']), 'mine');
  assert.equal(pickModel('', ['listed', 'second']), 'listed');
  assert.equal(pickModel('  ', []), null);
});

test('a next-task answer holds a task only with a real task id', () => {
  for (const id of ['t1', 7, '0', true]) assert.equal(hasTask({ taskId: id, ask: 'q' }), true, String(id));
  for (const id of ['', 0, false, null, undefined]) assert.equal(hasTask({ taskId: id, ask: 'q' }), false, String(id));
  for (const ans of [null, 'task', 3, [], { error: 'unknown worker' }]) assert.equal(hasTask(ans), false);
});

test('the worker id is the wallet address, else desktop- and a number below a million', () => {
  assert.equal(workerId(ADDR), ADDR);
  assert.equal(workerId('', () => 0), 'desktop-0');
  assert.equal(workerId('other:abc', () => 0.9999999), 'desktop-999999');
  assert.equal(workerId(undefined, () => 0.0424), 'desktop-42400');
  for (let i = 0; i < 50; i++) assert.match(workerId(''), /^desktop-(0|[1-9]\d{0,5})$/);
});

test('coordinator bodies keep their member order', () => {
  assert.equal(JSON.stringify(registerBody(ADDR)), `{"id":"${ADDR}","miner":true,"capabilities":["text"]}`);
  assert.equal(JSON.stringify(resultBody('tok', 't1', 'Negative')), '{"token":"tok","taskId":"t1","answer":"Negative"}');
});

test('earnings: numbers are taken, rounded to 4 decimals; anything else is ignored', () => {
  const cases = [
    [{ earned: 0.123456, verified: 3 }, { ovl: 0.1235, verified: 3 }],
    [{ earned: 1.5, verified: 0 }, { ovl: 1.5, verified: 0 }],
    [{ earned: '2.5', verified: '4' }, { ovl: null, verified: null }],
    [{ earned: null }, { ovl: null, verified: null }],
    [{}, { ovl: null, verified: null }],
    [null, { ovl: null, verified: null }],
  ];
  for (const [ans, want] of cases) assert.deepEqual(readEarnings(ans), want, JSON.stringify(ans));
  assert.equal(String(readEarnings({ earned: 0.123456 }).ovl), '0.1235');
  assert.equal(String(readEarnings({ earned: 1.5 }).ovl), '1.5');
  assert.equal(String(readEarnings({ earned: 2 }).ovl), '2');
});

test('health and address texts', () => {
  assert.equal(workersText({ workers: 12 }), '12');
  assert.equal(workersText({ workers: 'many' }), 'many');
  assert.equal(workersText({ status: 'ok' }), '-');
  assert.equal(workersText(null), '-');
  assert.equal(addrText(ADDR), ADDR.slice(0, 20) + '…' + ADDR.slice(-6));
  assert.equal(addrText('other:abcdef'), 'No wallet');
  assert.equal(addrText(''), 'No wallet');
});
