// The history export: every page of the main address and of every funded address, read at the
// explorer's pace with progress and a Cancel, written as one CSV file.
import { $, setText, show } from '../kit/dom.js';
import { saveText } from '../kit/files.js';
import { toast } from '../kit/toast.js';
import { historyCsv } from '../../core/history-csv.js';
import { Cancelled, stopper, wholeHistory } from '../../services/history-export.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { currentLabels } from './labels.js';

let running = null;

/** The addresses whose history the wallet's history is: the main one, then every funded one. */
export function historyAddresses(acct) {
  return [...new Set([acct.primaryAddr, ...(acct.funded ?? []).map((r) => r.addr)])];
}

function progress({ index, of, count }) {
  setText('w-export-status', `Reading the history: address ${index} of ${of}, ${count} transaction${count === 1 ? '' : 's'} so far…`);
}

export function cancelExport() {
  running?.stop();
}

export async function exportHistory() {
  if (!accountReady() || running) return;
  const acct = currentAccount();
  const btn = $('w-export');
  running = stopper();
  const stop = running;
  if (btn) btn.disabled = true;
  show('w-export-progress', true);
  setText('w-export-status', 'Reading the history…');
  try {
    const txs = await wholeHistory(historyAddresses(acct), { onProgress: progress, stop });
    if (!stillOpen(acct)) return;
    const mine = new Set(acct.keys.map((r) => r.addr));
    const text = historyCsv(txs, mine, currentLabels());
    setText('w-export-status', `${txs.length} transactions read.`);
    const day = new Date().toISOString().slice(0, 10);
    const where = await saveText({ title: 'Export history', name: `ovrel-history-${day}.csv`, text, type: 'text/csv' });
    if (where) toast(`Exported ${txs.length} transaction${txs.length === 1 ? '' : 's'}.`);
  } catch (e) {
    if (e instanceof Cancelled) toast('Export cancelled.');
    else toast(`Error: the history could not be read in full (${e?.message ?? e}). Nothing was exported.`, false);
  } finally {
    if (running === stop) running = null;
    if (btn) btn.disabled = false;
    show('w-export-progress', false);
  }
}
