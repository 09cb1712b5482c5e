// The ids the page's scripts reach for, read from the source text: a missing element fails
// silently in the page (the kit's helpers tolerate one), so it fails here. Every id a script
// names exists in index.html (or is given by the script to an element it makes), no two
// elements share one, and each screen touches only the elements of its own part of the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { UI, htmlIds, idUses, madeIds } from './helpers/page-source.js';
import { buttonsDisabled } from '../../ui/screens/mining/view.js';
import { NOTIFY_KINDS } from '../../ui/core/notifications.js';
import { switchId } from '../../ui/screens/dashboard/notifications-card.js';
import { KEEP_ROLES } from '../../ui/services/autopilot-switches.js';

const HTML = readFileSync(join(UI, 'index.html'), 'utf8');

// Calls whose id the source text does not show, with the ids they reach, computed from the
// page's own code where it has them. A new call of this kind fails the test until it is
// listed here: a name built at run time is exactly what a renamed element silently misses.
const COMPUTED = {
  'screens/dashboard/notifications-card.js: switchId(kind)': NOTIFY_KINDS.map(switchId),
  // The start and stop buttons, keyed by the view's own table.
  'screens/mining/screen.js: id': Object.keys(buttonsDisabled(null)),
  // The per-program "keep it running" boxes of the Autopilot card.
  'screens/mining/autopilot.js: `ap-restart-${r}`': KEEP_ROLES.map((r) => `ap-restart-${r}`),
  // The password fields a "show password" box names in its data-for attribute.
  'screens/wallet/screen.js: id': [...HTML.matchAll(/data-for="([^"]*)"/g)].flatMap((m) => m[1].split(/\s+/)),
};

// Ids given to elements a script makes from a value the text cannot follow: the phrase grid's
// id, handed to drawPhraseGrid. (The check form's numbered word fields, `check-${i + 1}`, are
// named by no script.)
const MADE_ELSEWHERE = [
  { file: 'screens/wallet/reveal.js', id: 'phrase-grid', shownBy: "drawPhraseGrid(key, phrase, 'phrase-grid')" },
];

function scriptMadeIds() {
  const made = madeIds().filter((m) => !m.id.includes('${'));
  for (const m of MADE_ELSEWHERE) {
    const text = readFileSync(join(UI, m.file), 'utf8');
    assert.ok(text.includes(m.shownBy), `${m.file} no longer makes ${m.id} with ${m.shownBy}: update MADE_ELSEWHERE`);
    made.push({ file: m.file, line: 0, id: m.id });
  }
  return made;
}

// Each use with the ids it reaches; a call nobody can resolve is reported, not skipped.
function resolvedUses() {
  const unknown = [];
  const uses = idUses().filter((u) => !u.forwarded).map((u) => {
    if (u.ids) return u;
    const listed = COMPUTED[`${u.file}: ${u.arg}`];
    if (!listed) unknown.push(`${u.file}:${u.line} ${u.fn}(${u.arg}, …)`);
    return { ...u, ids: listed ?? [] };
  });
  assert.deepEqual(unknown, [],
    'these calls name an element by a computed id; list the ids they reach in COMPUTED');
  return uses;
}

test('every id the page\'s scripts name exists, and no two elements share one', () => {
  const declared = htmlIds();
  const made = scriptMadeIds();
  const seen = new Map();
  const twice = [];
  for (const d of declared) {
    if (d.id === '') twice.push(`index.html:${d.line} has an empty id`);
    else if (seen.has(d.id)) twice.push(`index.html:${d.line} repeats "${d.id}" (first on line ${seen.get(d.id)})`);
    else seen.set(d.id, d.line);
  }
  for (const m of made) {
    if (seen.has(m.id)) twice.push(`${m.file}:${m.line} makes "${m.id}", which index.html has on line ${seen.get(m.id)}`);
  }
  assert.deepEqual(twice, [], 'ids are unique across the page');

  const known = new Set([...seen.keys(), ...made.map((m) => m.id)]);
  const uses = resolvedUses();
  const missing = uses.flatMap((u) => u.ids.filter((id) => !known.has(id))
    .map((id) => `${u.file}:${u.line} ${u.fn}('${id}') names no element`));
  assert.deepEqual(missing, [], 'every id a script names is in index.html or made by a script');
  // The scan itself reads what it should: the kit's helpers and a screen's own helpers.
  const fns = new Set(uses.map((u) => u.fn));
  for (const fn of ['$', 'setText', 'show', 'showText', 'on', 'setDot', 'getElementById']) {
    assert.ok(fns.has(fn), `the scan found no call of ${fn}: the reader of the scripts has gone blind`);
  }
  assert.ok(uses.length > 150, `only ${uses.length} ids found in the scripts`);
});

// Who may touch which part of the page. A screen folder touches its own tab's section. The
// shell around the sections is shared: the sidebar folder draws the sidebar (its signs, the
// network line and mode) and the ticker of network figures above the content; the kit and the
// start-up module may touch any shell part (the footer, the toast, the frame, the tab strip).
// Elements a script makes belong to the folder that makes them.
const OWNS = {
  dashboard: ['tab-dash'],
  wallet: ['tab-wallet'],
  mining: ['tab-mining'],
  network: ['tab-network'],
  earn: ['tab-earn'],
  sidebar: ['sidebar', 'ticker'],
  kit: ['sidebar', 'ticker', 'footer', 'page'],
  root: ['sidebar', 'ticker', 'footer', 'page'],
};
const SHELL = new Set(['kit', 'root']);

// Touches of another part's elements, each to be moved behind a service notice and then deleted
// from this list. The page had 21 before its live state moved into services (the dashboard drew
// the sidebar and the ticker, the Mining screen the dashboard's mining card and the sidebar's
// sign, the network screen the dashboard's and the Mining screen's sync figures); it has none
// now. Keep it empty: a new entry is a screen drawing into its neighbour.
const KNOWN_CROSSINGS = [];

const ownerOf = (file) => (file === 'app.js' ? 'root' : file.split('/')[1] === 'kit' ? 'kit' : file.split('/')[1]);

test('each screen touches only the elements of its own part of the page', () => {
  const region = new Map(htmlIds().map((d) => [d.id, d.region]));
  for (const m of scriptMadeIds()) region.set(m.id, `made:${ownerOf(m.file)}`);
  const crossings = [];
  for (const u of resolvedUses()) {
    const owner = ownerOf(u.file);
    const mine = OWNS[owner];
    assert.ok(mine, `${u.file}: no part of the page is mapped to "${owner}" in OWNS`);
    for (const id of u.ids) {
      const where = region.get(id);
      if (where === undefined) continue; // a missing id is the first test's finding
      if (where === `made:${owner}`) continue;
      // The kit shows and hides whole sections (the tab strip) and fills dialogs for anyone.
      if (SHELL.has(owner) && (/^tab-/.test(id) && where === id || where.startsWith('made:'))) continue;
      if (mine.includes(where)) continue;
      crossings.push(`${u.file} -> ${id} (${where})`);
    }
  }
  const found = [...new Set(crossings)].sort();
  const known = new Set(KNOWN_CROSSINGS);
  const fresh = found.filter((c) => !known.has(c));
  const mended = KNOWN_CROSSINGS.filter((c) => !found.includes(c));
  assert.deepEqual(fresh, [], 'a screen touches elements outside its own part of the page');
  assert.deepEqual(mended, [], 'these crossings are gone: delete them from KNOWN_CROSSINGS');
});
