// The AI worker behind the Earn screen: registers with the Trevanth
// coordinator, fetches tasks, answers them with the user's local model and
// submits the answers, and keeps the coordinator's account of verified tasks
// and earnings. It knows no screen: what it has to show goes out as notices
// (`onEarn`), and the runner form comes in through `useForm`.
//
// The coordinator is reached with the page's own requests. The model runner
// is reached through the native relay in the desktop application (the
// runner lives on this machine and need not allow a page's requests), and
// directly in a browser.

import { announcer } from '../core/announcer.js';
import { detach } from '../core/async.js';
import { latest } from '../core/latest.js';
import { invoke } from './bridge.js';
import { COORD } from './settings.js';
import { EARN_KEY } from './storage-keys.js';
import { COORD_TIMEOUT_MS, coordGet as coordGetFrom, coordPost as coordPostTo } from './coordinator.js';
import { runnerGet, runnerPost } from './runner.js';
import { accountReady, currentAccount, requireWallet } from './account.js';
import { tickWhenShown } from './page-shown.js';
import {
  RUNNERS, addrText, answerFrom, chatRequest, hasTask, pickModel, readEarnings, registerBody,
  resultBody, runnerFrom, workerId, workersText,
} from '../core/earn.js';

export { RUNNERS };
export { COORD };

export const TICK_MS = 1500;
export const HEALTH_MS = 8000;
export { COORD_TIMEOUT_MS };

export const TEXT = Object.freeze({
  off: 'Off.',
  noModel: 'No local model found. Start a model runner (Ollama, LM Studio, ...) and pick it above, then try again.',
  noCoord: 'Could not reach the Trevanth coordinator.',
  waiting: 'Contributing. Waiting for tasks…',
  submitted: 'Answer submitted, verifying with the quorum…',
  unreachable: 'Coordinator unreachable, retrying…',
  resume: 'Will resume when you open your wallet.',
  noneDetected: 'none detected',
});

// Indirection for tests: the network, the bridge, the clock and the dice.
export const io = {
  coord: COORD,
  fetch: (url, init) => globalThis.fetch(url, init),
  invoke,
  random: () => Math.random(),
  storage: () => globalThis.localStorage,
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (t) => clearInterval(t),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (t) => clearTimeout(t),
};

let earnOn = false;
let earnToken = null;
let earnModel = null;
let earnTasks = 0;
let earnOvl = 0;
let earnLoop = null;
let earnHealthTimer = null;

// Taken anew by every switch on or off: a flow that awaited something checks
// its ticket before it writes, so a late answer never revives a worker the
// user switched off, nor submits under a token of another session.
const switching = latest();
let session = switching.take();
// At most one tick and one health refresh at a time: a slow model or a silent
// coordinator must not gather a crowd of waiting requests.
let ticking = false;
let checkingHealth = false;
// Only the newest model question may write its answer.
const detecting = latest();
// Saved as on, but no wallet was open at start-up.
let resumePending = false;

/** A snapshot of the worker's state, for tests and diagnostics. */
export function earnState() {
  return { earnOn, earnToken, earnModel, earnTasks, earnOvl, ticking, resumePending };
}

function save(value) {
  try {
    io.storage()?.setItem(EARN_KEY, value);
  } catch {
    // Storage that refuses a write (private browsing) only costs the resume.
  }
}

export function earnStatus(text) {
  tell({ status: text });
}

export function earnAddr() {
  const addr = currentAccount()?.primaryAddr;
  return typeof addr === 'string' ? addr : '';
}

export function earnRunner() {
  const f = form();
  return runnerFrom(f.runner, f.base, f.key);
}

// ---- requests --------------------------------------------------------------

/** GET to a model runner, its answer parsed as JSON. */
export function hget(url, key) {
  return runnerGet(io, url, key);
}

/** POST of `obj` as JSON to a model runner, its answer parsed as JSON. */
export function hpost(url, obj, key) {
  return runnerPost(io, url, obj, key);
}

function coordGet(path) {
  return coordGetFrom(io, path);
}

function coordPost(path, obj) {
  return coordPostTo(io, path, obj);
}

// ---- the worker ------------------------------------------------------------

/** Finds the model to use, shows it, and answers it (null for none). */
export async function earnDetectModel() {
  const ticket = detecting.take();
  const { runner, base, token } = earnRunner();
  let model = null;
  try {
    const list = await hget(base + runner.listPath, token);
    model = pickModel(form().model, runner.modelNames(list));
  } catch {
    model = null;
  }
  // An older question answered late (the user changed the runner since)
  // must not overwrite the newer one's model.
  if (ticket.current()) {
    earnModel = model;
    tell({ model: model ?? TEXT.noneDetected });
  }
  return model;
}

/** Answers one task with the model found last. */
export async function earnRunModel(task) {
  const { runner, base, token } = earnRunner();
  const { path, body } = chatRequest(runner, earnModel, task);
  const ans = await hpost(base + path, body, token);
  return answerFrom(task, runner.replyText(ans));
}

async function register(s) {
  const ans = await coordPost('/v1/worker/register', registerBody(workerId(earnAddr(), io.random)));
  if (s.current()) earnToken = ans?.token ?? null;
}

/** Registers the worker and keeps its token. */
export function earnRegister() {
  return register(session);
}

async function tickOnce(s) {
  if (earnToken == null) {
    try {
      await register(s);
    } catch {
      if (s.current()) earnStatus(TEXT.unreachable);
    }
    return;
  }
  try {
    const token = earnToken;
    const next = await coordGet(`/v1/worker/next?token=${token}`);
    if (!s.current()) return;
    if (next?.error === 'unknown worker') {
      earnToken = null;
      await register(s);
      return;
    }
    if (!hasTask(next)) {
      earnStatus(TEXT.waiting);
      return;
    }
    earnStatus(`Answering a task with ${earnModel}…`);
    let answer;
    try {
      answer = await earnRunModel(next);
    } catch {
      answer = '__error__';
    }
    // Switched off (or off and on again) while the model answered: the task
    // belonged to a token that is gone, and a null token helps no one.
    if (!s.current() || earnToken !== token) return;
    try {
      await coordPost('/v1/worker/result', resultBody(token, next.taskId, answer));
    } catch {
      // The quorum goes on without this answer; the next tick carries on.
    }
    if (!s.current()) return;
    earnStatus(TEXT.submitted);
    await earnPollEarnings();
  } catch {
    if (s.current()) earnStatus(TEXT.unreachable);
  }
}

/** One tick of the task poll; skipped while the previous one is still at work. */
export async function earnTick() {
  if (!earnOn || ticking) return;
  ticking = true;
  try {
    await tickOnce(session);
  } finally {
    ticking = false;
  }
}

/** Fetches and shows verified tasks and earnings. */
export async function earnPollEarnings() {
  if (earnToken == null) return;
  let view;
  try {
    view = readEarnings(await coordGet(`/v1/worker/earnings?token=${earnToken}`));
  } catch {
    return;
  }
  if (view.ovl !== null) earnOvl = view.ovl;
  if (view.verified !== null) earnTasks = view.verified;
  if (view.ovl !== null || view.verified !== null) {
    tell({ earnings: { ovl: view.ovl === null ? null : earnOvl, tasks: view.verified === null ? null : earnTasks } });
  }
}

/** Refreshes the Network card and the earnings; one refresh at a time. */
export async function earnHealth() {
  if (checkingHealth) return;
  checkingHealth = true;
  try {
    let coord = 'unreachable';
    let workers = '-';
    try {
      const health = await coordGet('/v1/health');
      coord = 'online';
      workers = workersText(health);
    } catch {
      // Shown as unreachable; the next refresh asks again.
    }
    tell({ health: { coord, workers, addr: addrText(earnAddr()), worker: earnToken != null ? 'Connected' : 'Not connected' } });
    await earnPollEarnings();
  } finally {
    checkingHealth = false;
  }
}

// The coordinator's figures and the earnings are only drawn: while nobody can see the window
// the health timer asks nothing, and the check it passed over runs when the window shows. The
// task poll, the worker's own work, goes on.
const healthDue = tickWhenShown(() => (earnHealthTimer !== null ? earnHealth() : undefined));

function stopTimers() {
  if (earnLoop !== null) io.clearInterval(earnLoop);
  if (earnHealthTimer !== null) io.clearInterval(earnHealthTimer);
  earnLoop = null;
  earnHealthTimer = null;
}

function setToggle(on) {
  tell({ toggle: on });
}

function fallBack(text) {
  if (text) earnStatus(text);
  setToggle(false);
  earnOn = false;
  save('0');
}

/** Switches contributing on or off. */
export async function setEarn(on) {
  const s = (session = switching.take());
  resumePending = false;
  setToggle(on);
  stopTimers();
  if (!on) {
    earnOn = false;
    earnToken = null;
    save('0');
    earnStatus(TEXT.off);
    await earnHealth();
    return;
  }
  if (!requireWallet()) return fallBack(null);
  const model = await earnDetectModel();
  if (!s.current()) return;
  if (!model) return fallBack(TEXT.noModel);
  try {
    await register(s);
  } catch {
    if (s.current()) fallBack(TEXT.noCoord);
    return;
  }
  if (!s.current()) return;
  earnOn = true;
  save('1');
  earnStatus(`Contributing with ${model}.`);
  earnLoop = io.setInterval(() => detach(earnTick()), TICK_MS);
  earnHealthTimer = io.setInterval(() => detach(healthDue()), HEALTH_MS);
  await earnHealth();
}

/**
 * Start-up with contributing saved as on. No wallet can be open yet, so the
 * worker waits for one instead of giving up and forgetting the choice.
 */
export function resumeEarn() {
  let saved = null;
  try {
    saved = io.storage()?.getItem(EARN_KEY) ?? null;
  } catch {
    saved = null;
  }
  if (saved !== '1') return;
  setToggle(true);
  if (accountReady()) {
    detach(setEarn(true));
    return;
  }
  resumePending = true;
  earnStatus(TEXT.resume);
}

/** The account model tells us a wallet opened, closed or finished its scan. */
export function earnAccountChanged() {
  if (resumePending && accountReady()) detach(setEarn(true));
}

// ---- what the worker tells ------------------------------------------------

const news = announcer();

/**
 * Calls `fn(notice)` for every change the worker has to show, with one of the members
 * `status` (text), `model` (text), `earnings` ({ ovl, tasks }, null for a figure not
 * given), `health` ({ coord, workers, addr, worker }) or `toggle` (boolean); `earnState()`
 * gives the whole state at that moment.
 */
export const onEarn = news.follow;

function tell(notice) {
  news.announce(notice);
}

let form = () => ({ runner: '', base: '', key: '', model: '' });

/** Where the worker reads the runner form from: `() => ({ runner, base, key, model })`. */
export function useForm(read) {
  form = read;
}
