// Wallet core timings in Node: the derivations of an empty-wallet account scan, and building and
// signing payments of 100 to 800 inputs. Run: node bench/wallet.bench.js (after the crypto bundle).
import {
  deriveRange, deriveRangeLegacy, buildSendTxHD, addrFromPriv, hex, p2pk, xonly, txHashes, sighash,
} from '../ui/core/wallet.js';

const PHRASE = 'legal winner thank year wave sausage worth useful legal winner thank yellow';
const ms = (t) => `${t.toFixed(1)} ms`;
const now = () => performance.now();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// CPU time of this process: on a shared machine it moves far less than wall time.
const cpu = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; };

function scanDerivations() {
  // What an empty wallet costs the scan: both schemes, both chains, 5 batches of 24 each.
  const perCall = [];
  let addresses = 0;
  const t0 = now();
  for (const [name, derive] of [['standard', deriveRange], ['legacy', deriveRangeLegacy]]) {
    for (const chain of [0, 1]) {
      for (let start = 0; start < 120; start += 24) {
        const t = now();
        addresses += derive(PHRASE, chain, start, 24).length;
        perCall.push([name, now() - t]);
      }
    }
  }
  const total = now() - t0;
  const of = (n) => perCall.filter(([k]) => k === n).map(([, t]) => t);
  console.log(`scan derivations: ${addresses} addresses in ${perCall.length} batches: ${ms(total)}`);
  for (const n of ['standard', 'legacy']) {
    const ts = of(n);
    console.log(`  ${n.padEnd(8)} batch of 24: median ${ms(median(ts))}, first ${ms(ts[0])}, sum ${ms(ts.reduce((a, b) => a + b))}`);
  }
}

function payments() {
  const key = new Uint8Array(32).fill(7);
  const addr = addrFromPriv(key);
  const to = addrFromPriv(new Uint8Array(32).fill(9));
  const script = hex(p2pk(xonly(key)));
  const coinsOf = (n) => Array.from({ length: n }, (_, i) => ({
    outpoint: { transactionId: i.toString(16).padStart(64, '0'), index: i % 3 },
    utxoEntry: { amount: '100000', blockDaaScore: '1000', scriptPublicKey: { scriptPublicKey: script, version: 0 } },
  }));
  const keys = new Map([[addr, key]]);
  console.log('build and sign (all coins spent, one change output); best of 3, wall and CPU time:');
  const rows = [];
  for (const n of [100, 200, 400, 800]) {
    const utxos = new Map([[addr, coinsOf(n)]]);
    const amount = BigInt(n) * 100000n - 20000n - 5000n;
    let wall = Infinity;
    let used = Infinity;
    for (let r = 0; r < 3; r++) {
      const t = now();
      const c = cpu();
      const tx = buildSendTxHD(keys, addr, to, amount, 20000n, utxos, 10000n);
      used = Math.min(used, cpu() - c);
      wall = Math.min(wall, now() - t);
      if (tx.submit.transaction.inputs.length !== n) throw new Error('unexpected input count');
    }
    rows.push([n, wall, used]);
  }
  const [n0, , c0] = rows[0];
  for (const [n, wall, used] of rows) {
    console.log(`  ${String(n).padStart(3)} inputs: wall ${ms(wall).padStart(9)}  cpu ${ms(used).padStart(9)}`
      + `  ${(used / n).toFixed(2)} ms/input  x${(used / c0).toFixed(2)} cpu for x${n / n0} inputs`);
  }
}

function hashingOnly() {
  // The signing hashes alone, to show they stay linear: the whole-transaction hashes are shared.
  const script = p2pk(new Uint8Array(32));
  for (const n of [100, 200, 400, 800]) {
    const tx = {
      version: 0,
      inputs: Array.from({ length: n }, (_, i) => ({
        prevTxId: i.toString(16).padStart(64, '0'), prevIndex: 0, sequence: 0n, sigOpCount: 1,
        amount: 100000n, prevScriptVersion: 0, prevScript: script,
      })),
      outputs: [{ value: 1n, scriptVersion: 0, script }],
      lockTime: 0n,
      subnetworkId: new Uint8Array(20),
      gas: 0n,
    };
    let best = Infinity;
    for (let r = 0; r < 5; r++) {
      const c = cpu();
      const hashes = txHashes(tx);
      for (let i = 0; i < n; i++) sighash(tx, i, hashes);
      best = Math.min(best, cpu() - c);
    }
    console.log(`signing hashes only, ${String(n).padStart(3)} inputs: cpu ${ms(best)} (${(best / n * 1000).toFixed(0)} us/input)`);
  }
}

scanDerivations();
payments();
hashingOnly();
