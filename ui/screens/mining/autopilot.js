// The Autopilot card of the Mining screen: the "Keep it running" switches (all programs, or
// each on its own), the close question's and the resume's switches, the state line, a block
// per program that ended (its end, restarts and last log lines). It also
// owns the close question's dialog. It draws only its own elements, from the services' news.
import { $ } from '../kit/dom.js';
import { showDialog } from '../kit/dialogs.js';
import { KEEP_ROLES, setSwitch, switches } from '../../services/autopilot-switches.js';
import { closeSwitchChanged, setCloseAsker } from '../../services/close-question.js';
import { keepRunningView, onKeepRunning, setKeepRunning } from '../../services/keep-running.js';
import { programBlocks } from './autopilot-view.js';

function el(tag, className, text) {
  const e = globalThis.document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function drawMaster() {
  const keep = switches().keep;
  const on = KEEP_ROLES.filter((r) => keep[r]).length;
  const master = $('ap-restart');
  if (!master) return;
  master.checked = on === KEEP_ROLES.length;
  master.indeterminate = on > 0 && on < KEEP_ROLES.length;
}

function programEl(b) {
  const box = el('div', 'ap-program');
  box.dataset.role = b.role;
  box.append(el('div', 'cap', b.title));
  if (b.line) box.append(el('div', `ap-line ${b.tone}`, b.line));
  if (b.lastEnd) box.append(el('div', 'detail ap-end', b.lastEnd));
  box.append(el('div', 'detail ap-restarts', b.restarts));
  if (b.lines.length > 0) {
    const log = el('ol', 'ap-log');
    log.setAttribute('aria-label', `Last lines of the ${b.title.toLowerCase()}'s log`);
    for (const line of b.lines) log.append(el('li', '', line));
    box.append(log);
  }
  return box;
}

// The card's state line and its event list tell of pauses too: autopilot-card.js draws both.
function draw(view) {
  if (!globalThis.document?.createElement) return;
  $('ap-programs')?.replaceChildren(...programBlocks(view).map(programEl));
}

function askClose() {
  return showDialog({
    id: 'close-ask',
    kind: 'ask',
    title: 'Close OVREL Desktop?',
    lines: ['Mining is running. Close and stop it?'],
    ok: 'Close',
    cancel: 'Cancel',
    danger: true,
    okId: 'close-ok',
    cancelId: 'close-cancel',
  });
}

export function wireAutopilot() {
  const s = switches();
  for (const r of KEEP_ROLES) {
    const box = $(`ap-restart-${r}`);
    if (!box) continue;
    box.checked = s.keep[r];
    box.addEventListener('change', () => {
      setKeepRunning(r, box.checked);
      drawMaster();
    });
  }
  $('ap-restart')?.addEventListener('change', () => {
    const on = $('ap-restart').checked;
    for (const r of KEEP_ROLES) {
      setKeepRunning(r, on);
      const box = $(`ap-restart-${r}`);
      if (box) box.checked = on;
    }
    drawMaster();
  });
  drawMaster();
  const ask = $('ap-ask-close');
  if (ask) {
    ask.checked = s.askClose;
    ask.addEventListener('change', () => {
      setSwitch('askClose', ask.checked);
      closeSwitchChanged();
    });
  }
  const resume = $('ap-resume-start');
  if (resume) {
    resume.checked = s.resumeStart;
    resume.addEventListener('change', () => setSwitch('resumeStart', resume.checked));
  }
  setCloseAsker(askClose);
  onKeepRunning(draw);
  draw(keepRunningView());
}
