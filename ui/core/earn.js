// The AI worker's pure pieces: how to talk to each kind of model runner,
// the prompts, how a reply becomes an answer, and how the coordinator's
// answers are read. No DOM, no network: text and records in, values out.

import { ADDRESS_PREFIX } from './constants.js';
import { short } from './format.js';

// Token limits of a chat request: label answers are one word, open answers
// a few paragraphs.
const OPEN_TOKENS = 700;

function message(prompt) {
  return [{ role: 'user', content: prompt }];
}

function asText(v) {
  return typeof v === 'string' ? v : '';
}

function namesOf(list, member) {
  if (!Array.isArray(list)) return [];
  return list.map((m) => m?.[member]).filter((n) => typeof n === 'string' && n !== '');
}

/** The model runners the worker can talk to, by the value of the runner menu. */
export const RUNNERS = Object.freeze({
  ollama: Object.freeze({
    key: 'ollama',
    label: 'Ollama',
    base: 'http://localhost:11434',
    listPath: '/api/tags',
    chatPath: '/api/chat',
    labelTokens: 30,
    modelNames: (ans) => namesOf(ans?.models, 'name'),
    chatBody: (model, prompt, tokens) => ({
      model,
      stream: false,
      options: { temperature: 0, num_predict: tokens },
      messages: message(prompt),
    }),
    replyText: (ans) => asText(ans?.message?.content),
    // Loading nothing with no time to keep it frees the card's memory at once.
    unloadPath: '/api/generate',
    unloadBody: (model) => ({ model, keep_alive: 0 }),
  }),
  openai: Object.freeze({
    key: 'openai',
    label: 'OpenAI-compatible',
    base: 'http://localhost:1234',
    listPath: '/v1/models',
    chatPath: '/v1/chat/completions',
    labelTokens: 24,
    modelNames: (ans) => namesOf(ans?.data, 'id'),
    chatBody: (model, prompt, tokens) => ({
      model,
      temperature: 0,
      max_tokens: tokens,
      messages: message(prompt),
    }),
    replyText: (ans) => asText(Array.isArray(ans?.choices) ? ans.choices[0]?.message?.content : undefined),
    // This interface has no word for unloading a model.
    unloadPath: null,
    unloadBody: null,
  }),
});

/** The runner of a menu value; anything unknown is Ollama. */
export function runnerFor(key) {
  return Object.hasOwn(RUNNERS, key) ? RUNNERS[key] : RUNNERS.ollama;
}

/** Runner, base address and bearer token from the three form fields. */
export function runnerFrom(key, baseField, keyField) {
  const runner = runnerFor(key);
  const base = String(baseField ?? '').trim() || runner.base;
  const token = String(keyField ?? '').trim() || null;
  return { runner, base, token };
}

/** The request that asks a runner to free the GPU of `model`; null where the runner has none. */
export function unloadRequest(runner, model) {
  if (!runner.unloadPath || typeof model !== 'string' || model === '') return null;
  return { path: runner.unloadPath, body: runner.unloadBody(model) };
}

/** Whether a next-task answer holds a task. */
export function hasTask(ans) {
  return ans !== null && typeof ans === 'object' && Boolean(ans.taskId);
}

export function isLabelTask(task) {
  return Array.isArray(task?.labels) && task.labels.length > 0;
}

function part(v) {
  return v == null ? '' : String(v);
}

export function labelPrompt(task) {
  const labels = task.labels.map(part).join(', ');
  return `Task: ${part(task.ask)}\nInput: ${part(task.input)}\n` +
    `Reply with exactly one of these labels and nothing else: ${labels}.`;
}

export function openPrompt(task) {
  return `${part(task?.ask)}\n\n${part(task?.input)}`.trim();
}

/** The chat request for a task: its path and its body. */
export function chatRequest(runner, model, task) {
  const label = isLabelTask(task);
  const prompt = label ? labelPrompt(task) : openPrompt(task);
  const tokens = label ? runner.labelTokens : OPEN_TOKENS;
  return { path: runner.chatPath, body: runner.chatBody(model, prompt, tokens) };
}

/**
 * The label a reply names: the first label, in task order, that occurs in
 * the reply regardless of case; else the first label; "?" when that is
 * empty too.
 */
export function matchLabel(labels, reply) {
  const said = part(reply).toLowerCase();
  const texts = labels.map(part);
  const found = texts.find((l) => said.includes(l.toLowerCase()));
  if (found) return found;
  return texts[0] || '?';
}

/** The answer to submit for a task, from the model's reply text. */
export function answerFrom(task, reply) {
  return isLabelTask(task) ? matchLabel(task.labels, reply) : part(reply).trim();
}

/** The typed model name when given, else the first listed one, else null. */
export function pickModel(typed, names) {
  return String(typed ?? '').trim() || names[0] || null;
}

/**
 * The payout identity: the wallet's address when it is one of ours,
 * otherwise an anonymous "desktop-" id. `random` gives a number in [0, 1).
 */
export function workerId(addr, random = Math.random) {
  if (typeof addr === 'string' && addr.startsWith(ADDRESS_PREFIX)) return addr;
  return `desktop-${Math.floor(random() * 1000000)}`;
}

export function registerBody(id) {
  return { id, miner: true, capabilities: ['text'] };
}

export function resultBody(token, taskId, answer) {
  return { token, taskId, answer };
}

/** OVL rounded to 4 decimals; trailing zeros fall away when shown. */
export function roundOvl(earned) {
  return Math.round(earned * 1e4) / 1e4;
}

/** What an earnings answer changes: each member only when it is a number. */
export function readEarnings(ans) {
  const earned = ans?.earned;
  const verified = ans?.verified;
  return {
    ovl: typeof earned === 'number' && Number.isFinite(earned) ? roundOvl(earned) : null,
    verified: typeof verified === 'number' && Number.isFinite(verified) ? verified : null,
  };
}

/** The "Workers online" figure of a health answer. */
export function workersText(ans) {
  const w = ans?.workers;
  if (w == null) return '-';
  return typeof w === 'object' ? JSON.stringify(w) : String(w);
}

/** The reward address as the Earn screen shows it. */
export function addrText(addr) {
  return typeof addr === 'string' && addr.startsWith(ADDRESS_PREFIX) ? short(addr, 20) : 'No wallet';
}
