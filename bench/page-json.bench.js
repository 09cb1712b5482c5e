// How the page's exact JSON reader compares with JSON.parse on the largest
// answer the wallet reads: a coin list of a busy mining address.
import { parseJSON } from '../ui/core/json.js';

function coinList(n) {
  const coins = [];
  for (let i = 0; i < n; i++) {
    coins.push(`{"address":"ovrel:qpz0cwwx9kn6a3gz4qsr3jznphd8lwm9tx0zhpq2mzqtfkz8fx8tqu3aylj5x",` +
      `"outpoint":{"transactionId":"${i.toString(16).padStart(64, 'a')}","index":${i % 4}},` +
      `"utxoEntry":{"amount":"${1000000000 + i}","scriptPublicKey":{"scriptPublicKey":"20${'ab'.repeat(32)}ac"},` +
      `"blockDaaScore":"${81234567 + i}","isCoinbase":${i % 7 === 0}}}`);
  }
  return `[${coins.join(',')}]`;
}

function time(fn, text, rounds) {
  fn(text);
  const t0 = process.hrtime.bigint();
  for (let r = 0; r < rounds; r++) fn(text);
  return Number(process.hrtime.bigint() - t0) / 1e6 / rounds;
}

for (const n of [1000, 20000]) {
  const text = coinList(n);
  const rounds = n > 5000 ? 5 : 30;
  const own = time(parseJSON, text, rounds);
  const native = time(JSON.parse, text, rounds);
  console.log(`${n} coins (${(text.length / 1e6).toFixed(1)} MB): parseJSON ${own.toFixed(1)} ms, ` +
    `JSON.parse ${native.toFixed(1)} ms (${(own / native).toFixed(1)}×)`);
}
