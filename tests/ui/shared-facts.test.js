// Facts the native layer and the page both rely on, each written in more than one place: the
// stratum port, the node's RPC and peer ports, the network fee, the model runner's time limits.
// Each place is read from its source text, and every place of one fact must say the same.
// Changing one side alone fails here, naming every place and what it says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { velkToOvl } from '../../ui/core/format.js';

const ROOT = fileURLToPath(new URL('../../', import.meta.url));

// One place a fact is written: a file below the repository and a pattern whose first group is
// the value. A pattern that no longer matches fails loudly: the fact moved, and this table
// must follow it.
const at = (file, pattern, read = (v) => v) => ({ file, pattern, read });
const port = (hostPort) => hostPort.split(':').pop();

const FACTS = [
  {
    fact: 'the stratum port',
    places: [
      at('ui/core/constants.js', /export const STRATUM_PORT = (\d+);/),
      at('native/coin.h', /kStratumPort = (\d+);/),
      // The test network's rig connects where the app's bridge listens.
      at('devnet/standins/ovrel-rig.cpp', /std::string stratum = "127\.0\.0\.1:(\d+)"/),
    ],
  },
  {
    fact: 'the node RPC port',
    places: [
      at('native/coin.h', /kNodeRpc = "([^"]+)";/, port),
      // The stratum bridge's config names the node by its own copy of the address.
      at('native/mining/stratum_config.cpp', /"ovreld_address: ([^\\"]+)\\n"/, port),
      at('devnet/standins/ovreld.cpp', /rpclisten = "([^"]+)"/, port),
      at('devnet/standins/ovrelctl.cpp', /std::string server = "([^"]+)"/, port),
      at('devnet/standins/ovrelminer.cpp', /std::string rpcserver = "([^"]+)"/, port),
      at('tests/fixtures/fake-ovrelctl', /args\[1\] !== '([^']+)'/, port),
    ],
  },
  {
    fact: 'the node P2P port',
    places: [
      at('ui/core/constants.js', /export const P2P_PORT = (\d+);/),
      at('native/node/daemon_cmdline.h', /kNodeP2p = "([^"]+)";/, port),
      // The Network tab's advice to a user behind a router.
      at('ui/index.html', /forward TCP port (\d+) to this machine/),
    ],
  },
  {
    fact: 'the network fee in OVL',
    places: [
      at('ui/core/constants.js', /export const FEE_VELK = (\d+)n;/, (v) => velkToOvl(BigInt(v))),
      // What the Send card tells the user a payment costs.
      at('ui/index.html', /Network fee ~([\d.]+) OVL/),
    ],
  },
  {
    fact: 'the model runner\'s GET time limit (ms)',
    places: [
      at('ui/services/runner.js', /export const RUNNER_GET_MS = (\d+);/),
      at('native/runners/local_http.h', /std::chrono::milliseconds get\{(\d+)\};/),
    ],
  },
  {
    fact: 'the model runner\'s POST time limit (ms)',
    places: [
      at('ui/services/runner.js', /export const RUNNER_POST_MS = (\d+);/),
      at('native/runners/local_http.h', /std::chrono::milliseconds post\{(\d+)\};/),
    ],
  },
];

// What each place of a fact says, as "file: value" lines; a place the pattern misses says so.
function readPlaces(places) {
  return places.map((p) => {
    const text = readFileSync(ROOT + p.file, 'utf8');
    const m = p.pattern.exec(text);
    return { file: p.file, value: m ? String(p.read(m[1])) : null };
  });
}

test('facts the native layer and the page share say the same in every place', () => {
  const lost = [];
  const drift = [];
  for (const { fact, places } of FACTS) {
    const said = readPlaces(places);
    for (const s of said.filter((x) => x.value === null)) lost.push(`${fact}: ${s.file} no longer matches its pattern`);
    const values = new Set(said.filter((x) => x.value !== null).map((x) => x.value));
    if (values.size > 1) drift.push(`${fact} differs: ${said.map((s) => `${s.file} says ${s.value}`).join('; ')}`);
  }
  assert.deepEqual(lost, [], 'a fact moved: point its place in FACTS at the new text');
  assert.deepEqual(drift, [], 'one fact, two values');
});
