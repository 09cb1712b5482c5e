// The history card: pages of the main address's transactions, newest first,
// each with its net effect on the wallet.

import { $, patchKeyed, setText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { latest } from '../../core/latest.js';
import { short, velkToOvl } from '../../core/format.js';
import { txFigures } from '../../core/tx-figures.js';
import { incomingRows, labelledSource, sourceText } from '../../core/sources.js';
import { labelOf } from '../../core/labels.js';
import { currentLabels, editLabel } from './labels.js';
import { EXPLORER } from '../../services/settings.js';
import { HIST_PAGE, getHistory } from '../../services/explorer.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { firstPageListed } from '../../services/incoming.js';
import { listedRows, netOf, txIdOf } from '../../core/history.js';

export { listedRows, netOf };

let histOffset = 0;
const pageTurn = latest();

// Payments this page sent that the explorer does not list yet: {acct, id, amount}.
// Each shows on the first page as pending until the explorer lists its id.
let pending = [];

/** Notes a payment just submitted, so the history shows it before the explorer does. */
export function addPending(acct, id, amount) {
  pending = [...pending.filter((p) => p.acct === acct), { acct, id, amount }];
  // Shown at once on the first page, above what the explorer listed last.
  const box = $('w-history');
  if (!box || histOffset !== 0 || !stillOpen(acct)) return;
  const listed = [...box.querySelectorAll('.w-hrow:not(.pending)')];
  box.replaceChildren(...pending.slice().reverse().map(pendingRow), ...listed);
  followPending(acct);
}

export function firstHistoryPage() {
  histOffset = 0;
}

function el(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

function localTime(ms) {
  if (ms == null || ms === '') return '';
  const d = new Date(Number(ms));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString();
}

// The rows are rewritten in place as payments arrive (see drawRows), so a row's button asks its
// row which transaction it stands for at the moment it is clicked.
export function wireHistory() {
  $('w-history')?.addEventListener('click', (e) => {
    const id = e.target.closest?.('.w-hlabel-btn')?.closest('.w-hrow')?.dataset.txid;
    if (id) detach(editLabel('tx', id));
  });
}

/** Whether the card shows the first page, the one with the newest transactions. */
export function onFirstPage() {
  return histOffset === 0;
}

// Built from elements and text only: ids and addresses come from the
// explorer and must never be read as markup.
function historyRow(tx, mine, book) {
  const { id, direction, amount: abs } = txFigures(tx, mine);
  const received = direction === 'Received';
  const row = el('div', 'w-hrow');
  row.dataset.txid = id;
  const left = el('div', 'w-hleft');
  const link = el('a', 'w-htx', short(id, 14));
  link.href = `${EXPLORER}/txs/${encodeURIComponent(id)}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  left.append(link, el('div', 'w-hwhen', `${received ? 'Received' : 'Sent'} · ${localTime(tx.block_time)}`));
  // The user's label wins over what the wallet can tell of the source.
  const label = labelOf(book, 'tx', id);
  const note = label !== '' ? label : sourceText(labelledSource(tx, mine, book));
  const noteRow = el('div', 'w-hnote');
  const noteText = el('bdi', `w-hlabel${label !== '' ? ' own' : ''}`, note);
  noteRow.append(noteText);
  if (id !== '') {
    const edit = el('button', 'w-hlabel-btn btn ghost sm', label !== '' ? 'Edit label' : 'Label');
    edit.type = 'button';
    edit.setAttribute('aria-label', `Label transaction ${short(id, 10)}`);
    noteRow.append(edit);
  }
  left.append(noteRow);
  const amount = el('div', `w-hamt ${received ? 'in' : 'out'}`,
    `${received ? '+' : '\u2212'}${velkToOvl(abs)} OVL`);
  row.append(left, amount);
  return row;
}

function pendingRow(p) {
  const row = el('div', 'w-hrow pending');
  const left = el('div', 'w-hleft');
  const link = el('a', 'w-htx', short(p.id, 14));
  link.href = `${EXPLORER}/txs/${encodeURIComponent(p.id)}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  left.append(link, el('div', 'w-hwhen', 'Sent · pending'));
  row.append(left, el('div', 'w-hamt out', `\u2212${velkToOvl(p.amount)} OVL`));
  return row;
}

// The pending payments still to show above the listed page; those the explorer lists are done.
function pendingRows(acct, offset, list) {
  const listed = new Set((list ?? []).map(txIdOf));
  pending = pending.filter((p) => p.acct === acct && !listed.has(p.id));
  return offset === 0 ? pending.slice().reverse().map(pendingRow) : [];
}

// While a payment is pending, the first page is looked at again now and then, so it turns into
// its listed row without the user asking; quietly, without the "Loading…" in between.
const PENDING_POLL_MS = 4000;
let pendingPoll = null;
function followPending(acct) {
  if (pendingPoll !== null || !pending.some((p) => p.acct === acct)) return;
  pendingPoll = setTimeout(() => {
    pendingPoll = null;
    if (stillOpen(acct) && histOffset === 0) detach(refreshHistory({ quiet: true }));
  }, PENDING_POLL_MS);
}

/**
 * Loads and draws the history page at the current offset. `page`, a first page read just now,
 * is drawn instead of fetched again when the card shows the first page.
 */
export async function refreshHistory({ quiet = false, page = null } = {}) {
  const acct = currentAccount();
  if (!accountReady()) return;
  const ticket = pageTurn.take();
  const offset = histOffset;
  const box = $('w-history');
  const prev = $('w-hprev');
  const next = $('w-hnext');
  if (box && !quiet) box.textContent = 'Loading…';
  // Paging clicks wait for the page on its way, so none is skipped.
  if (prev) prev.disabled = true;
  if (next) next.disabled = true;
  const list = page !== null && offset === 0 ? page : await getHistory(acct.primaryAddr, offset);
  // Only the newest request writes, and only for the account it was made for.
  if (!ticket.current() || !stillOpen(acct) || !box) return;
  const nav = $('w-histnav');
  setText('w-hpage', `page ${offset / HIST_PAGE + 1}`);
  if (prev) prev.disabled = offset === 0;
  // The newest page is where a payment that just arrived shows up.
  if (offset === 0 && list) firstPageListed(acct, list);
  const waiting = pendingRows(acct, offset, list);
  followPending(acct);
  if (!list || list.length === 0) {
    box.textContent = offset > 0 ? 'No transactions on this page.' : 'No transactions on the main address.';
    if (waiting.length > 0) box.replaceChildren(...waiting);
    if (nav) nav.hidden = !(offset > 0);
    return;
  }
  shown = { acct, offset, list };
  drawRows(box, waiting, acct, list);
  if (nav) nav.hidden = false;
  if (next) next.disabled = list.length < HIST_PAGE;
}

// The page last drawn, so a label changed redraws it without asking the explorer again.
let shown = { acct: null, offset: 0, list: [] };

function drawRows(box, waiting, acct, list) {
  const mine = new Set(acct.keys.map((r) => r.addr));
  const book = currentLabels();
  // Every payment that arrives draws the first page again: the rows already drawn stay, and those
  // pushed off the page become the new ones.
  patchKeyed(box, [...waiting, ...list.map((tx) => historyRow(tx, mine, book))], (n) => n.dataset?.txid || null);
}

/** Draws the page shown again with the labels as they are now. */
export function redrawHistory() {
  const box = $('w-history');
  if (!box || !stillOpen(shown.acct) || shown.offset !== histOffset || shown.list.length === 0) return;
  const waiting = [...box.querySelectorAll('.w-hrow.pending')];
  drawRows(box, waiting, currentAccount(), shown.list);
}

export function histPrev() {
  if (histOffset <= 0) return undefined;
  histOffset -= HIST_PAGE;
  return refreshHistory();
}

export function histNext() {
  histOffset += HIST_PAGE;
  return refreshHistory();
}
