// How long the page stays unable to answer a click while it works, in headless Chromium against
// the fake explorer: while an empty phrase wallet unlocks (password, opening scan, balance), and
// while an 800-input payment is built, signed and posted. Two gauges run in the page from the
// click until the work is seen done: the longest task reported by a PerformanceObserver for long
// tasks (tasks over 50 ms), and the worst lateness of a 16 ms timer. Median of RUNS runs
// (default 5), next to the target of 100 ms. Run: node bench/longtask.bench.js. Never a test.
import { startHarness } from '../tests/browser/harness.js';
import { startFakeExplorer } from '../tests/fixtures/fake-explorer.js';
import { sealKeystore } from '../ui/services/keystore.js';
import { addrFromPriv, hex, p2pk, privFromMnemonic, xonly } from '../ui/core/wallet.js';

const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const PW = 'bench-password-1';
const RUNS = Number(process.env.RUNS ?? 5);
const TARGET_MS = 100;
const INPUTS = 800;

const priv = privFromMnemonic(PHRASE);
const primary = addrFromPriv(priv);
const script = hex(p2pk(xonly(priv)));
const coins = Array.from({ length: INPUTS }, (_, i) => ({
  outpoint: { transactionId: `f${(i + 1).toString(16).padStart(63, '0')}`, index: 0 },
  utxoEntry: { amount: 100000, blockDaaScore: 1000, scriptPublicKey: { scriptPublicKey: script, version: 0 } },
}));
const record = await sealKeystore('hd', new TextEncoder().encode(PHRASE), primary, PW);
// Every coin must go into the payment: 800 × 100000 velk less the fee, exactly.
const amountOvl = String((INPUTS * 100000 - 20000) / 1e8);
const TO = addrFromPriv(new Uint8Array(32).fill(0x42));

const ex = await startFakeExplorer({
  delayMs: 10,
  balances: { [primary]: INPUTS * 100000 },
  utxos: { [primary]: coins },
});
const h = await startHarness();

// Runs in the page: installs both gauges, starts the work with `click`, and resolves when
// the bench raises `window.__doneFlag`, with the gauges' worst figures and the texts the button showed meanwhile.
function measure({ click, button }) {
  return new Promise((resolve) => {
    let longest = 0;
    const po = new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longest = Math.max(longest, e.duration);
    });
    po.observe({ type: 'longtask' });
    let lateness = 0;
    let due = performance.now() + 16;
    const tick = setInterval(() => {
      const now = performance.now();
      lateness = Math.max(lateness, now - due);
      due = now + 16;
    }, 16);
    const texts = new Set();
    const t0 = performance.now();
    const check = () => {
      const b = document.getElementById(button);
      if (b) texts.add(b.textContent);
      if (window.__doneFlag) {
        setTimeout(() => { // the long-task entries of the last tasks arrive a little later
          clearInterval(tick);
          po.disconnect();
          resolve({ longest, lateness, ms: performance.now() - t0, texts: [...texts] });
        }, 200);
        return;
      }
      requestAnimationFrame(check);
    };
    document.getElementById(click).click();
    requestAnimationFrame(check);
  });
}

const rows = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const p = await h.open({ api: ex.url, fragment: 'wallet', storage: { ovrel_keystore_v2: record } });
    await p.page.waitForSelector('#w-unlock:not([hidden])');
    await p.page.waitForTimeout(500);
    await p.page.fill('#w-pass', PW);
    const unlock = await measureBy(p.page, 'w-unlock-btn',
      () => !document.getElementById('w-view').hidden && /^[0-9]/.test(document.getElementById('w-bal').textContent));
    await p.page.fill('#w-to', TO);
    await p.page.fill('#w-amt', amountOvl);
    const before = ex.requests.length;
    // Nothing is signed before the review is confirmed: Send fetches the coins and plans the
    // payment, and the clock runs from the review's Send to the toast.
    await p.page.click('#w-send-btn');
    await p.page.waitForSelector('#review-ok', { timeout: 600000 });
    const send = await measureBy(p.page, 'review-ok', sendSettled, 'w-send-btn');
    const posted = ex.requests.slice(before).find((r) => r.method === "POST");
    const inputs = posted ? JSON.parse(posted.body).transaction.inputs.length : 0;
    const toast = await p.text('toast');
    rows.push({ unlock, send });
    console.log(`run ${run + 1}: unlock ${(unlock.ms / 1000).toFixed(1)} s, longest task ${taskText(unlock.longest)}, ` +
      `timer late by ${unlock.lateness.toFixed(0)} ms; send of ${inputs} inputs ${(send.ms / 1000).toFixed(1)} s, ` +
      `longest task ${taskText(send.longest)}, timer late by ${send.lateness.toFixed(0)} ms (${toast}); ` +
      `button showed ${send.texts.filter((t) => t.startsWith('Signing')).length} progress texts`);
    await p.close();
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  for (const what of ['unlock', 'send']) {
    console.log(`median over ${rows.length}, ${what}: longest task ${taskText(median(rows.map((r) => r[what].longest)))}, ` +
      `16 ms timer late by ${median(rows.map((r) => r[what].lateness)).toFixed(0)} ms (target ≤ ${TARGET_MS} ms)`);
  }
} finally {
  await h.close();
  await ex.close();
}

// The payment is over once the toast tells how it ended.
function sendSettled() {
  const t = document.getElementById('toast').textContent;
  return t.startsWith('Sent.') || t.startsWith('Error') || t.startsWith('Rejected') || t.startsWith('Not sent');
}

// The observer hears only of tasks over 50 ms: none at all is not a task of 0 ms.
function taskText(ms) {
  return ms > 0 ? `${ms.toFixed(0)} ms` : 'none over 50 ms';
}

// `measure` with its end condition polled from here (the page's policy forbids building a
// function from text in it).
async function measureBy(page, click, done, button = click) {
  await page.evaluate(() => { window.__doneFlag = false; });
  const result = page.evaluate(measure, { click, button });
  await page.waitForFunction(done, null, { timeout: 600000, polling: 100 });
  await page.evaluate(() => { window.__doneFlag = true; });
  return result;
}
