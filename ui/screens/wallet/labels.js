// Labels on the Wallet screen: naming a transaction or an address, the address book that fills
// Send's recipient, and the label file out and in. Every label is outside text (typed, or from
// a file) and reaches the page only as text, cleaned and bounded.
import { $, setText } from '../kit/dom.js';
import { askDialog, askText, showDialog } from '../kit/dialogs.js';
import { openText, saveText } from '../kit/files.js';
import { toast } from '../kit/toast.js';
import { decodeAddress } from '../../core/wallet/address.js';
import { short } from '../../core/format.js';
import {
  LABEL_MAX, addressBook, applyChoices, cleanText, formatLabels, labelOf, mergeLabels, parseLabels, withLabel,
} from '../../core/labels.js';
import { labelsOf, storeLabels } from '../../services/labels.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { walletId } from './balance.js';

const WHAT = { tx: 'transaction', addr: 'address', output: 'coin' };

/** The open wallet's labels. */
export function currentLabels() {
  return accountReady() ? labelsOf(walletId(currentAccount())) : labelsOf('');
}

function store(book) {
  try {
    storeLabels(walletId(currentAccount()), book);
    return true;
  } catch (e) {
    toast(`Error: ${e.message}`, false);
    return false;
  }
}

/** Asks for the label of a transaction, address or coin and keeps it; an empty one removes it. */
export async function editLabel(type, ref) {
  if (!accountReady()) return;
  const acct = currentAccount();
  const text = await askText({
    id: 'label-dlg', title: `Label this ${WHAT[type] ?? 'record'}`, lines: [short(ref, 20)], label: 'Label',
    value: labelOf(currentLabels(), type, ref), max: LABEL_MAX,
  });
  if (text === null || !stillOpen(acct)) return;
  if (store(withLabel(currentLabels(), type, ref, text))) toast(cleanText(text) === '' ? 'Label removed.' : 'Label saved.');
}

// ---- address book ----

function own(acct) {
  return new Set((acct?.keys ?? []).map((r) => r.addr));
}

/** Fills the Send card's address-book picker with the named addresses. */
export function drawAddressBook() {
  const pick = $('w-book-pick');
  if (!pick) return;
  const entries = accountReady() ? addressBook(currentLabels(), own(currentAccount())) : [];
  const first = new Option('Pay a saved address…', '');
  pick.replaceChildren(first, ...entries.map((e) => new Option(`${e.name} · ${short(e.address, 12)}`, e.address)));
  pick.hidden = entries.length === 0;
  const label = $('w-book-lbl');
  if (label) label.hidden = pick.hidden;
}

/** The address book entry picked becomes Send's recipient. */
export function pickFromBook() {
  const pick = $('w-book-pick');
  if (!pick || pick.value === '') return;
  const to = $('w-to');
  if (to) to.value = pick.value;
  pick.value = '';
}

/** Adds a name for an address to the book (or the name of the recipient typed in Send). */
export async function addToBook() {
  if (!accountReady()) return;
  const acct = currentAccount();
  const typed = ($('w-to')?.value ?? '').trim();
  const address = await askText({
    id: 'book-addr', title: 'Add to the address book', label: 'Address', value: typed, ok: 'Next', max: 200,
  });
  if (address === null || !stillOpen(acct)) return;
  const addr = address.trim();
  try {
    decodeAddress(addr);
  } catch {
    toast('Invalid recipient address.', false);
    return;
  }
  const name = await askText({
    id: 'book-name', title: 'Name this address', lines: [addr], label: 'Name', value: labelOf(currentLabels(), 'addr', addr),
  });
  if (name === null || !stillOpen(acct)) return;
  if (cleanText(name) === '') return;
  if (store(withLabel(currentLabels(), 'addr', addr, name))) toast('Saved in your address book.');
}

// ---- the label file ----

function fileName(acct) {
  return `ovrel-labels-${short(acct.primaryAddr, 12).replace(/[^a-z0-9]/gi, '')}.jsonl`;
}

export async function exportLabels() {
  if (!accountReady()) return;
  const book = currentLabels();
  if (book.size === 0) {
    toast('There are no labels to export yet.', false);
    return;
  }
  try {
    const where = await saveText({
      title: 'Export labels', name: fileName(currentAccount()), text: formatLabels([...book.values()]), type: 'application/jsonl',
    });
    if (where) toast(`Exported ${book.size} label${book.size === 1 ? '' : 's'}.`);
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
  }
}

export async function importLabels() {
  if (!accountReady()) return;
  const acct = currentAccount();
  let file;
  try {
    file = await openText({ title: 'Import labels', input: $('w-labels-file') });
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
    return;
  }
  if (!file || !stillOpen(acct)) return;
  const { records, refused } = parseLabels(file.text);
  if (records.length === 0) {
    toast(refused.length > 0 ? `Not a label file: line ${refused[0].line} ${refused[0].why}.` : 'The file holds no labels.', false);
    return;
  }
  if (refused.length > 0) {
    const go = await askDialog({
      title: 'Some lines cannot be read',
      lines: [
        `${refused.length} line${refused.length === 1 ? '' : 's'} of the file will be left out:`,
        ...refused.slice(0, 5).map((r) => `line ${r.line}: ${r.why}`),
        ...(refused.length > 5 ? [`and ${refused.length - 5} more`] : []),
        `Import the other ${records.length}?`,
      ],
      ok: 'Import',
    });
    if (!go || !stillOpen(acct)) return;
  }
  const merged = mergeLabels(currentLabels(), records);
  let book = merged.book;
  let replaced = 0;
  if (merged.conflicts.length > 0) {
    const shown = merged.conflicts.slice(0, 20);
    const take = await showDialog({
      id: 'labels-conflicts',
      title: 'Replace labels you have?',
      lines: [`The file would change ${merged.conflicts.length} label${merged.conflicts.length === 1 ? '' : 's'} you already have.`],
      rows: shown.map((c, i) => ({
        id: `labels-conflict-${i}`,
        label: short(c.ref, 16),
        value: `yours: ${c.ours.label ?? '(no label)'} · file: ${c.theirs.label ?? '(no label)'}`,
      })),
      ok: 'Use the file\'s', cancel: 'Keep mine', okId: 'labels-take', cancelId: 'labels-keep',
    });
    if (!stillOpen(acct)) return;
    if (take) {
      book = applyChoices(book, merged.conflicts);
      replaced = merged.conflicts.length;
    }
  }
  if (store(book)) toast(`Imported: ${merged.added} new, ${replaced} replaced.`);
}

/** The line under a history row: the user's label, else where the money came from. */
export function rowNote(label, source) {
  return label !== '' ? label : source;
}

export function drawAddrLabel() {
  setText('w-addr-label', accountReady() ? labelOf(currentLabels(), 'addr', currentAccount().primaryAddr) : '');
}
