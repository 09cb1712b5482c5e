// The Autopilot card draws the service's state: the state line and its colour, the away switch
// that cannot be offered where no idle source answers, and the figures in use.
import '../helpers/local-settings.js';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeDocument } from '../helpers/fake-dom.js';
import { readSettings } from '../../../ui/core/autopilot.js';

const IDS = ['ap-state', 'ap-state-dot', 'ap-gpu', 'ap-away', 'ap-fullscreen', 'ap-hours', 'ap-ai', 'ap-temp',
  'ap-away-min', 'ap-temp-limit', 'ap-away-note', 'ap-fullscreen-note', 'ap-resume', 'ap-events'];
globalThis.document = fakeDocument(IDS);
globalThis.document.createElement = () => ({ className: '', textContent: '', append() {} });
globalThis.document.createTextNode = (t) => ({ textContent: t });
const { cardState, drawAutopilot } = await import('../../../ui/screens/mining/autopilot-card.js');
const el = (id) => globalThis.document.getElementById(id);
const writes = [];
el('ap-events').replaceChildren = (...rows) => writes.push(`events ${rows.length}`);
let resumeOff = false;
Object.defineProperty(el('ap-resume'), 'disabled', {
  get: () => resumeOff,
  set: (v) => { writes.push(`resume ${v}`); resumeOff = v; },
});

const base = {
  settings: readSettings(null), text: null, mining: false, paused: [], events: [],
  sensors: { tempC: 67, powerW: 143, text: '67 °C · 143 W' }, idle: { known: true, source: 'x11' }, fullscreenKnown: true,
};

test('the state line: a pause in amber, Active only while it mines, else Off', () => {
  assert.deepEqual(cardState({ ...base, text: 'Paused — the GPU is answering AI tasks', mining: false }),
    { text: 'Paused — the GPU is answering AI tasks', dot: 'a' });
  assert.deepEqual(cardState({ ...base, mining: true }), { text: 'Active', dot: 'g' });
  assert.deepEqual(cardState(base), { text: 'Off', dot: 'r' });
});

test('where no idle source answers, the away switch says so and cannot be switched', () => {
  drawAutopilot({ ...base, settings: { ...base.settings, away: true }, idle: { known: false, source: 'none' } });
  assert.equal(el('ap-away').disabled, true);
  assert.equal(el('ap-away').checked, false, 'a rule that cannot hold is not shown as on');
  assert.equal(el('ap-away-note').hidden, false);
  assert.match(el('ap-away-note').textContent, /no idle time/);
  drawAutopilot({ ...base, settings: { ...base.settings, away: true, awayMin: 12, tempLimit: 80 } });
  assert.deepEqual([el('ap-away').disabled, el('ap-away').checked, el('ap-away-note').hidden], [false, true, true]);
  assert.deepEqual([el('ap-away-min').value, el('ap-temp-limit').value, el('ap-gpu').textContent], ['12', '80', '67 °C · 143 W']);
  assert.equal(el('ap-ai').checked, true, 'the hand-over is on by default');
  assert.equal(el('ap-resume').disabled, true, 'nothing of the user\'s own to resume');
});

test('a step that changes nothing writes nothing: the card is drawn every few seconds', () => {
  const st = { ...base, settings: { ...base.settings, pauseUntil: Date.UTC(2027, 0, 1, 11, 0, 0) },
    events: [{ at: Date.UTC(2027, 0, 1, 10, 0, 0), text: 'Paused by you for an hour' }] };
  writes.length = 0;
  drawAutopilot(st);
  assert.deepEqual(writes, ['resume false', 'events 1']);
  drawAutopilot({ ...st, events: [...st.events] });
  drawAutopilot({ ...st, events: [...st.events] });
  assert.deepEqual(writes, ['resume false', 'events 1'], 'the same state again: no write');
  drawAutopilot({ ...st, events: [{ at: Date.UTC(2027, 0, 1, 10, 5, 0), text: 'Resumed' }, ...st.events] });
  assert.deepEqual(writes, ['resume false', 'events 1', 'events 2']);
});
