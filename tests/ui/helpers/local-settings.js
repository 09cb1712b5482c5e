// Imported first by page-logic tests: points every outside address of the
// page's settings at a loopback port where nothing answers, so a test that
// forgets to aim a call at its fake fails here instead of going out.
globalThis.ovrel_test_settings = Object.freeze({
  API: 'http://127.0.0.1:9',
  EXPLORER: 'http://127.0.0.1:9',
  COORD: 'http://127.0.0.1:9',
  WEBSITE: 'http://127.0.0.1:9',
  WEB_WALLET: 'http://127.0.0.1:9',
});

// The page loads its wallet core on the first wallet operation; tests that open accounts or
// draw codes directly start where that has happened.
await import('../../../ui/services/wallet-client.js').then((m) => m.loadCore());
