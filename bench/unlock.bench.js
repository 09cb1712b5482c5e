// Time from a click on "Unlock" to the balance on screen, for an empty phrase
// wallet, in headless Chromium against the fake explorer answering every
// request after 50 ms, side by side with the floor measured in the same
// browser and run: the password stretch alone plus a bare paced scan (20
// rounds of 24 concurrent balance lookups with 90 ms pauses, plain fetch).
// Runs alternate between the two; medians and their ratio are printed.
// Run: node bench/unlock.bench.js (needs chromium and the crypto bundle;
// RUNS=5 by default). Never part of the test run.
import { startHarness } from '../tests/browser/harness.js';
import { startFakeExplorer } from '../tests/fixtures/fake-explorer.js';
import { sealKeystore, KDF_ITERATIONS } from '../ui/services/keystore.js';
import { addrFromPriv, privFromMnemonic } from '../ui/core/wallet.js';

const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const PW = 'bench-password-1';
const RUNS = Number(process.env.RUNS ?? 5);
const DELAY_MS = 50;
const TARGET = 1.15;
const MAX_LOOKUPS = 480;

// The least any unlock of an empty phrase wallet can take with the scan's pacing kept: the
// stretch of the password, then 20 rounds of 24 lookups, each round followed by its pause.
async function floor(page, iterations) {
  return page.evaluate(async (iterations) => {
    const api = window.ovrel_test_settings.API.replace(/\/$/, '');
    const t0 = performance.now();
    const subtle = crypto.subtle;
    const base = await subtle.importKey('raw', new TextEncoder().encode('floor-password'), 'PBKDF2', false, ['deriveKey']);
    await subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt: new Uint8Array(16), iterations },
      base, { name: 'AES-GCM', length: 256 }, false, ['decrypt']);
    const stretch = performance.now() - t0;
    let n = 0;
    for (let round = 0; round < 20; round++) {
      await Promise.all(Array.from({ length: 24 }, () =>
        fetch(`${api}/addresses/ovrel:floor${n++}/balance`, { cache: 'no-store' }).then((r) => r.json())));
      await new Promise((r) => setTimeout(r, 90));
    }
    return { stretch, total: performance.now() - t0 };
  }, iterations);
}

const record = await sealKeystore('hd', new TextEncoder().encode(PHRASE), addrFromPriv(privFromMnemonic(PHRASE)), PW);
const ex = await startFakeExplorer({ delayMs: DELAY_MS });
const h = await startHarness();
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const rows = [];
const floors = [];

try {
  for (let run = 0; run < RUNS; run++) {
    const p = await h.open({ api: ex.url, fragment: 'wallet', storage: { ovrel_keystore_v2: record } });
    await p.page.waitForSelector('#w-unlock:not([hidden])');
    // Let the start-up network refresh settle so it does not share the clock.
    await p.page.waitForTimeout(500);
    await p.page.fill('#w-pass', PW);
    const before = ex.requests.length;
    const t = await p.page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      const marks = {};
      const btn = document.getElementById('w-unlock-btn');
      const watch = new MutationObserver(() => {
        if (marks.stretch === undefined && btn.textContent.startsWith('scanning')) marks.stretch = performance.now() - t0;
        if (marks.view === undefined && !document.getElementById('w-view').hidden) marks.view = performance.now() - t0;
        const bal = document.getElementById('w-bal').textContent;
        if (marks.view !== undefined && bal !== '…' && bal !== '') {
          marks.balance = performance.now() - t0;
          watch.disconnect();
          resolve(marks);
        }
      });
      watch.observe(document.getElementById('tab-wallet'), { subtree: true, childList: true, characterData: true, attributes: true });
      btn.click();
    }));
    const lookups = () => ex.requests.slice(before).filter((r) => r.path.endsWith('/balance')).length;
    const atBalance = lookups();
    // Everything the unlock started (the dashboard's refresh too) must end before the count.
    for (let n = -1; n !== ex.requests.length;) {
      n = ex.requests.length;
      await p.page.waitForTimeout(1500);
    }
    t.lookups = lookups();
    rows.push(t);
    console.log(`run ${run + 1}: password ${s(t.stretch)}, first scan done (view shown) ${s(t.view)}, ` +
      `balance shown ${s(t.balance)}; ${atBalance} balance lookups by then, ${t.lookups} in all`);

    const f = await h.open({ api: ex.url });
    const bare = await floor(f.page, KDF_ITERATIONS);
    await f.close();
    floors.push(bare);
    console.log(`       floor: password ${s(bare.stretch)} + paced scan ${s(bare.total - bare.stretch)} = ${s(bare.total)}`);

    // What keeping the derivations saves: a rescan of the open account
    // against a rescan of the same phrase opened anew.
    if (run === 0 && process.env.KEPT) {
      const cost = await p.page.evaluate(async () => {
        const a = await import('./services/account.js');
        const { scanIo } = a;
        let derive = 0;
        // Derivation answers with a promise (the worker's); its time runs until the keys arrive.
        const wrap = (f) => (...args) => {
          const t0 = performance.now();
          const r = f(...args);
          Promise.resolve(r).then(() => { derive += performance.now() - t0; }, () => {});
          return r;
        };
        const real = { ...scanIo };
        scanIo.deriveRange = wrap(real.deriveRange);
        scanIo.deriveRangeLegacy = wrap(real.deriveRangeLegacy);
        try {
          const t1 = performance.now();
          await a.scanAccount();
          const kept = [performance.now() - t1, derive];
          derive = 0;
          a.openPhrase(a.ACCT.mnemonic);
          const t2 = performance.now();
          await a.scanAccount();
          return { kept, fresh: [performance.now() - t2, derive] };
        } finally {
          Object.assign(scanIo, real);
        }
      });
      console.log(`  rescan with kept derivations ${s(cost.kept[0])} (derivation ${s(cost.kept[1])}); ` +
        `fresh ${s(cost.fresh[0])} (derivation ${s(cost.fresh[1])})`);
    }
    await p.close();
  }
  const med = (xs, k) => xs.map((r) => r[k]).sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const median = (k) => med(rows, k);
  console.log(`median over ${rows.length}: Unlock → balance shown ${s(median('balance'))} ` +
    `(password ${s(median('stretch'))}, first scan ${s(median('view') - median('stretch'))}, ` +
    `balance rescan ${s(median('balance') - median('view'))}); ${median('lookups')} balance lookups per unlock ` +
    `(at most ${MAX_LOOKUPS})`);
  const fl = med(floors, 'total');
  console.log(`floor (password stretch + bare paced scan), median: ${s(fl)}; ` +
    `ratio unlock / floor: ${(median('balance') / fl).toFixed(2)}× (target ≤ ${TARGET}×)`);
} finally {
  await h.close();
  await ex.close();
}
