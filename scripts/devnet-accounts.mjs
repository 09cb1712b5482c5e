// Prints the addresses the demo funds: the first receive addresses of a fixed recovery phrase (the
// common BIP39 test phrase, for test coins only), one per line, derived by the page's wallet core so
// that the app finds exactly these when the phrase is imported.
import { deriveRange } from '../ui/core/wallet.js';

export const DEMO_PHRASE = 'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about';
const count = Number(process.argv[2] ?? 2);
for (const k of deriveRange(DEMO_PHRASE, 0, 0, count)) console.log(k.addr);
