// Accessibility in the real window: axe-core runs on every screen inside the
// app's own webview, and the sidebar is worked with real key presses (Tab and
// Enter through WebDriver's actions), as a keyboard user would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { launchApp, useFolders, log } from './harness.js';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const TABS = ['dash', 'wallet', 'mining', 'network', 'earn'];

const folders = useFolders();

async function keys(app, ...values) {
  const actions = values.flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  await app.wd.req('POST', `/session/${app.sid}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
}

const TAB_KEY = '\uE004';
const ENTER_KEY = '\uE007';

test('every screen passes axe in the app window, and the sidebar answers the keyboard', async () => {
  log('launch');
  const app = await launchApp({ folders });
  try {
    log('axe into the page');
    assert.equal(await app.eval(`${AXE_SOURCE}; return typeof window.axe.run;`), 'function');
    for (const t of TABS) {
      log(`axe on ${t}`);
      await app.click(`nav-${t}`);
      // The tab just pressed fades to its new colours; axe must see where the fade ends.
      const { value } = await app.run(`const ending = document.getAnimations().filter((a) => Number.isFinite(a.effect?.getComputedTiming().endTime));
        await Promise.all(ending.map((a) => a.finished.catch(() => {})));
        const r = await window.axe.run(document);
        return { passed: r.passes.length,
          found: r.violations.flatMap((v) => v.nodes.map((n) => v.id + ' [' + v.impact + '] ' + n.target.join(' ') + ': ' + v.help)) };`);
      assert.deepEqual(value.found, [], `axe on ${t}:\n  ${value.found.join('\n  ')}`);
      assert.ok(value.passed > 10, `axe looked at ${t}: ${value.passed} rules passed`);
    }

    log('Tab reaches each sidebar entry, Enter opens its screen');
    await app.click('nav-dash');
    await app.eval('document.activeElement && document.activeElement.blur()');
    for (const t of TABS) {
      let reached = false;
      for (let i = 0; i < 40 && !reached; i++) {
        await keys(app, TAB_KEY);
        reached = await app.eval('return document.activeElement && document.activeElement.id === arguments[0]', `nav-${t}`);
      }
      assert.ok(reached, `Tab reaches nav-${t}`);
      await keys(app, ENTER_KEY);
      await app.waitFor('return !document.getElementById(arguments[0]).hidden', { args: [`tab-${t}`] });
    }
  } finally {
    await app.close();
  }
});
