// The Earn screen: the switch, the runner form and the figures of the AI
// worker (ui/services/earn.js), which it draws from the worker's notices.

import { $, setText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { onTab } from '../kit/tabs.js';
import { RUNNER_KEY } from '../../services/storage-keys.js';
import { onAccountChange } from '../../services/account.js';
import {
  RUNNERS, earnAccountChanged, earnDetectModel, earnHealth, earnRunner, io, onEarn, resumeEarn, setEarn, useForm,
} from '../../services/earn.js';

function draw(n) {
  if (n.status !== undefined) setText('earn-state', n.status);
  if (n.model !== undefined) setText('earn-model', n.model);
  if (n.earnings) {
    if (n.earnings.ovl !== null) setText('earn-ovl', String(n.earnings.ovl));
    if (n.earnings.tasks !== null) {
      setText('earn-tasks', String(n.earnings.tasks));
      setText('earn-verified', `${n.earnings.tasks} verified`);
    }
  }
  if (n.health) {
    setText('earn-coord', n.health.coord);
    setText('earn-workers', n.health.workers);
    setText('earn-addr', n.health.addr);
    setText('earn-worker', n.health.worker);
  }
  if (n.toggle !== undefined) {
    const box = $('earn-toggle');
    if (box) box.checked = n.toggle;
  }
}

function readForm() {
  return {
    runner: $('earn-runner')?.value,
    base: $('earn-base')?.value,
    key: $('earn-key')?.value,
    model: $('earn-modelname')?.value,
  };
}

let shown = false;

/** Draws the worker's notices on this screen and gives it the runner form; once. */
export function showEarn() {
  if (shown) return;
  shown = true;
  useForm(readForm);
  onEarn(draw);
}

function saveRunnerForm() {
  const rec = {
    runner: String($('earn-runner')?.value ?? ''),
    base: String($('earn-base')?.value ?? ''),
    model: String($('earn-modelname')?.value ?? ''),
  };
  try {
    io.storage()?.setItem(RUNNER_KEY, JSON.stringify(rec));
  } catch {
    // Not remembered; the form still works.
  }
}

/** Puts the saved runner form back; a missing or unreadable record is ignored. */
export function restoreRunnerForm() {
  let rec;
  try {
    rec = JSON.parse(io.storage()?.getItem(RUNNER_KEY) ?? 'null');
  } catch {
    return;
  }
  if (rec === null || typeof rec !== 'object') return;
  const runner = $('earn-runner');
  if (runner && typeof rec.runner === 'string' && Object.hasOwn(RUNNERS, rec.runner)) {
    runner.value = rec.runner;
    const base = $('earn-base');
    if (base) base.placeholder = RUNNERS[rec.runner].base;
  }
  if ($('earn-base') && typeof rec.base === 'string') $('earn-base').value = rec.base;
  if ($('earn-modelname') && typeof rec.model === 'string') $('earn-modelname').value = rec.model;
}

function formChanged() {
  saveRunnerForm();
  detach(earnDetectModel());
}

export function wireEarn() {
  showEarn();
  $('earn-toggle')?.addEventListener('change', (e) => detach(setEarn(e.target.checked === true)));
  $('earn-runner')?.addEventListener('change', () => {
    const base = $('earn-base');
    if (base) {
      base.value = '';
      base.placeholder = earnRunner().runner.base;
    }
    formChanged();
  });
  $('earn-base')?.addEventListener('change', formChanged);
  $('earn-modelname')?.addEventListener('change', formChanged);
  onTab('earn', () => Promise.all([earnDetectModel(), earnHealth()]));
  restoreRunnerForm();
  onAccountChange(earnAccountChanged);
  resumeEarn();
}
