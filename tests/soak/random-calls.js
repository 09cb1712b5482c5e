// The soak's random traffic: bridge calls drawn from a seeded generator, mostly the sound calls
// the page makes, with odd ones among them (wrong types, missing or extra keys, huge texts,
// unknown names, messages that skip `invoke` altogether). Pure: the same seed, the same calls.
// Every address in here is on 127.0.0.1.

export const tabs = ['nav-dash', 'nav-wallet', 'nav-mining', 'nav-network', 'nav-earn'];

// A small seeded generator (mulberry32): a run can be repeated from its printed seed.
export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pick = (rand, list) => list[Math.floor(rand() * list.length)];

// Values of every JSON shape, for arguments of the wrong type.
const oddValues = [null, true, 0, -1, 1e308, '', 'x', ' ', '\u0000', '\ud83d\ude00', [], ['a', 1], {}, { a: { b: { c: [] } } }];

const huge = (rand) => 'A'.repeat(1000 + Math.floor(rand() * 200000));

// [name, args] pairs as the page sends them; weights make the polls common and the stops rare.
function soundCalls({ address, urls, standins }) {
  const engine = `${standins}/ovrel-pool-engine`;
  return [
    [8, 'node_status', {}],
    [8, 'mining_status', {}],
    [3, 'node_peers', {}],
    [2, 'disk_free_gb', {}],
    [2, 'lan_ip', {}],
    [1, 'public_ip', {}],
    [2, 'start_node', { archival: false }],
    [1, 'start_network_node', { archival: true }],
    [0.3, 'stop_node', {}],
    [2, 'start_solo_miner', { address }],
    [0.3, 'stop_miner', {}],
    [2, 'start_stratum', {}],
    [0.3, 'stop_stratum', {}],
    [2, 'start_pool_miner', { engine, args: ['--algo', 'OVREL', '--pool', 'stratum+tcp://127.0.0.1:5555', '--user', `${address}.pool`] }],
    [0.3, 'stop_pool_miner', {}],
    [3, 'local_http', { method: 'GET', url: `${urls.runner}/api/tags`, body: '', auth: null }],
    [2, 'local_http', { method: 'GET', url: `${urls.explorer}/info/blockdag`, body: '', auth: null }],
    [1, 'local_http', { method: 'POST', url: `${urls.runner}/api/chat`,
      body: '{"model":"devnet-tiny","messages":[{"role":"user","content":"2+2"}],"stream":false}', auth: 'Bearer soak' }],
    [1, 'local_http', { method: 'GET', url: 'http://127.0.0.1:9/', body: '', auth: null }],
  ];
}

function oddCall(rand, ctx) {
  const names = ['node_status', 'start_node', 'start_solo_miner', 'start_pool_miner', 'local_http', 'start_network_node', 'mining_status'];
  switch (Math.floor(rand() * 9)) {
    case 0: return [pick(rand, ['', 'nope', '__proto__', 'constructor', 'node_status ', 'NODE_STATUS', 'x'.repeat(5000)]), {}];
    case 1: return [pick(rand, names), pick(rand, oddValues)];
    case 2: return ['start_node', { archival: pick(rand, oddValues) }];
    case 3: return ['start_solo_miner', { address: pick(rand, [...oddValues, huge(rand), 'ovrel:qq', `${ctx.address}\n--evil`]) }];
    case 4: return ['start_pool_miner', { engine: pick(rand, ['', ' ', '/nonexistent/engine', '../../bin/sh', 'relative-engine', 7]),
      args: pick(rand, [[], ['--x'], [1, 2], 'a string', null, [huge(rand)]]) }];
    case 5: return ['local_http', { method: pick(rand, ['GET', 'POST', 'BREW', '', 'get', 7]),
      url: pick(rand, ['', 'not a url', 'ftp://127.0.0.1/', 'http://127.0.0.1:0/', `${ctx.urls.runner}/${'x'.repeat(3000)}`, 'http://[::1', null]),
      body: pick(rand, ['', huge(rand), null, 1]), auth: pick(rand, [null, '', 'Bearer x', 5]) }];
    case 6: return [pick(rand, names), { ...{ archival: false, address: ctx.address }, extra: pick(rand, oddValues) }];
    case 7: return ['raw', null, pick(rand, [42, null, '', '{}', 'not json', '{"token":"wrong","name":"node_status","args":{}}', { name: 'node_status' }])];
    default: return ['node_status', pick(rand, [[], 'args', 5])];
  }
}

// One call: about one in five is odd. Answers [name, args], or ['raw', null, message] for a
// message posted straight to the handler without `invoke`'s token.
export function randomCall(rand, ctx) {
  if (rand() < 0.2) return oddCall(rand, ctx);
  const calls = soundCalls(ctx);
  const total = calls.reduce((t, [w]) => t + w, 0);
  let r = rand() * total;
  for (const [w, name, args] of calls) {
    r -= w;
    if (r <= 0) return [name, args];
  }
  const [, name, args] = calls[calls.length - 1];
  return [name, args];
}
