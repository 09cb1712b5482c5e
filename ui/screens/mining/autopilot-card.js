// The Autopilot card of the Mining screen: the switches and fields of mining that steps aside,
// the card's one state line, the GPU's figures and the card's one event list (the pauses beside
// the restarts, gives-up and ends of keep-running). It draws only its own elements; the services
// (services/autopilot.js, services/keep-running.js) hold the settings and decide.
import { $, on, setDisabled, setDot, setText, show } from '../kit/dom.js';
import { AWAY_MIN_RANGE, TEMP_LIMIT_RANGE, windowText } from '../../core/autopilot.js';
import {
  autopilotState, changeAutopilot, onAutopilot, pauseHour, resumeByUser,
} from '../../services/autopilot.js';
import { keepRunningView, onKeepRunning } from '../../services/keep-running.js';
import { cardState as keepCardState, eventRecords } from './autopilot-view.js';

// Events listed at most: the last 20 of keep-running and the pauses with them.
const EVENTS_SHOWN = 30;

const DAY_LETTERS = Object.freeze(['Su', 'Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa']);
const NEW_WINDOW = Object.freeze({ days: [0, 1, 2, 3, 4, 5, 6], from: '22:00', to: '07:00' });

function pad2(n) {
  return String(n).padStart(2, '0');
}

// To the second: restarts come 10 s apart.
function eventTime(at) {
  const d = new Date(at);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}

function checkbox(id, value) {
  const el = $(id);
  if (el && el.checked !== value) el.checked = value;
}

// A field the user is typing in keeps what they typed.
function field(id, value) {
  const el = $(id);
  if (el && globalThis.document?.activeElement !== el) el.value = String(value);
}

function windowsNow() {
  return autopilotState().settings.windows.map((w) => ({ ...w, days: [...w.days] }));
}

function changeWindow(i, change) {
  const windows = windowsNow();
  if (!windows[i]) return;
  windows[i] = change(windows[i]);
  changeAutopilot({ windows });
}

// A time field inside its visible label ("from 22:00").
function timeInput(doc, value, label, onChange) {
  const lab = doc.createElement('label');
  lab.className = 'ap-time';
  const el = doc.createElement('input');
  el.type = 'time';
  el.value = value;
  el.addEventListener('change', () => onChange(el.value));
  lab.append(doc.createTextNode(`${label} `), el);
  return lab;
}

function windowRow(doc, w, i) {
  const row = doc.createElement('div');
  row.className = 'ap-window';
  row.dataset.window = String(i);
  const days = doc.createElement('div');
  days.className = 'ap-days';
  days.setAttribute('role', 'group');
  days.setAttribute('aria-label', windowText(w));
  DAY_LETTERS.forEach((letter, d) => {
    const lab = doc.createElement('label');
    const box = doc.createElement('input');
    box.type = 'checkbox';
    box.checked = w.days.includes(d);
    box.addEventListener('change', () => {
      // A window keeps at least one day; "Remove" is there to drop it.
      if (!box.checked && w.days.length === 1) {
        box.checked = true;
        return;
      }
      changeWindow(i, (old) => ({ ...old, days: box.checked ? [...old.days, d] : old.days.filter((x) => x !== d) }));
    });
    lab.append(box, doc.createTextNode(letter));
    days.append(lab);
  });
  const from = timeInput(doc, w.from, 'from', (v) => changeWindow(i, (old) => ({ ...old, from: v })));
  const to = timeInput(doc, w.to, 'until', (v) => changeWindow(i, (old) => ({ ...old, to: v })));
  const remove = doc.createElement('button');
  remove.type = 'button';
  remove.className = 'btn ghost sm';
  remove.textContent = 'Remove';
  remove.setAttribute('aria-label', `Remove ${windowText(w)}`);
  remove.addEventListener('click', () => changeAutopilot({ windows: windowsNow().filter((_, j) => j !== i) }));
  row.append(days, from, to, remove);
  return row;
}

// Rebuilt only when the windows changed: a rebuild would take the focus from a field in use.
let drawnWindows = '';
function drawWindows(windows) {
  const box = $('ap-windows');
  const doc = globalThis.document;
  const key = JSON.stringify(windows);
  if (!box || !doc?.createElement || key === drawnWindows) return;
  drawnWindows = key;
  if (windows.length === 0) {
    const none = doc.createElement('div');
    none.className = 'hint';
    none.textContent = 'No mining hours yet: with the switch on, the GPU miner waits.';
    box.replaceChildren(none);
    return;
  }
  box.replaceChildren(...windows.map((w, i) => windowRow(doc, w, i)));
}

let drawnEvents = '';
function drawEvents(events) {
  const list = $('ap-events');
  const doc = globalThis.document;
  const key = JSON.stringify(events.map((e) => [e.at, e.text]));
  if (!list || !doc?.createElement || key === drawnEvents) return;
  drawnEvents = key;
  if (events.length === 0) {
    const li = doc.createElement('li');
    li.className = 'detail';
    li.textContent = 'None yet.';
    list.replaceChildren(li);
    return;
  }
  list.replaceChildren(...events.map((e) => {
    const li = doc.createElement('li');
    const t = doc.createElement('span');
    t.className = 'fig';
    t.textContent = eventTime(e.at);
    li.append(t, doc.createTextNode(` ${e.text}`));
    return li;
  }));
}

/**
 * The card's state line and its dot: a pause first (amber), then what keep-running has to tell
 * (a program restarting, amber; one given up on, red), then green while it mines.
 */
export function cardState(st, keep = { text: '', tone: '' }) {
  if (st.text) return { text: st.text, dot: 'a' };
  if (keep.tone === 'a' || keep.tone === 'r') return { text: keep.text, dot: keep.tone };
  if (st.mining) return { text: 'Active', dot: 'g' };
  return { text: 'Off', dot: 'r' };
}

export function drawAutopilot(st) {
  const s = st.settings;
  const keep = keepRunningView();
  const line = cardState(st, keepCardState(keep));
  setText('ap-state', line.text);
  setDot('ap-state-dot', line.dot);
  setText('ap-gpu', st.sensors.text);
  checkbox('ap-away', s.away && st.idle.known);
  checkbox('ap-fullscreen', s.fullscreen);
  checkbox('ap-hours', s.hours);
  checkbox('ap-ai', s.ai);
  checkbox('ap-temp', s.temp);
  field('ap-away-min', s.awayMin);
  field('ap-temp-limit', s.tempLimit);
  setDisabled('ap-away', !st.idle.known);
  setText('ap-away-note', st.idle.known ? '' : 'This session tells no idle time (no screen-saver extension, idle monitor or screen saver answers), so mining cannot wait for you to be away.');
  show('ap-away-note', !st.idle.known);
  const fsNote = s.fullscreen && !st.fullscreenKnown;
  setText('ap-fullscreen-note', fsNote ? 'This desktop names no active window; full screen cannot be seen here.' : '');
  show('ap-fullscreen-note', fsNote);
  setDisabled('ap-resume', st.settings.pauseUntil === null);
  drawWindows(s.windows);
  // One list of what happened: the pauses and the restarts, gives-up and ends, newest first.
  drawEvents([...st.events, ...eventRecords(keep)].sort((a, b) => b.at - a.at).slice(0, EVENTS_SHOWN));
}

// A whole number in range, or null: an out-of-range figure keeps the last good one.
function number(id, [lo, hi]) {
  const v = Number($(id)?.value);
  return Number.isInteger(v) && v >= lo && v <= hi ? v : null;
}

function changeNumber(id, key, range) {
  const v = number(id, range);
  if (v !== null) changeAutopilot({ [key]: v });
}

export function wireAutopilotCard() {
  on('ap-away', 'change', () => changeAutopilot({ away: $('ap-away')?.checked === true }));
  on('ap-fullscreen', 'change', () => changeAutopilot({ fullscreen: $('ap-fullscreen')?.checked === true }));
  on('ap-hours', 'change', () => changeAutopilot({ hours: $('ap-hours')?.checked === true }));
  on('ap-ai', 'change', () => changeAutopilot({ ai: $('ap-ai')?.checked === true }));
  on('ap-temp', 'change', () => changeAutopilot({ temp: $('ap-temp')?.checked === true }));
  // The field shows the figure in use again once left.
  on('ap-away-min', 'change', () => changeNumber('ap-away-min', 'awayMin', AWAY_MIN_RANGE));
  on('ap-temp-limit', 'change', () => changeNumber('ap-temp-limit', 'tempLimit', TEMP_LIMIT_RANGE));
  on('ap-away-min', 'blur', () => field('ap-away-min', autopilotState().settings.awayMin));
  on('ap-temp-limit', 'blur', () => field('ap-temp-limit', autopilotState().settings.tempLimit));
  on('ap-hours-add', 'click', () => changeAutopilot({ windows: [...windowsNow(), { ...NEW_WINDOW, days: [...NEW_WINDOW.days] }] }));
  on('ap-pause-hour', 'click', pauseHour);
  on('ap-resume', 'click', resumeByUser);
  onAutopilot(drawAutopilot);
  onKeepRunning(() => drawAutopilot(autopilotState()));
  drawAutopilot(autopilotState());
}
