// The Coins view: every coin of the wallet with its address, amount, age and label, sortable;
// a switch to freeze a coin (the automatic selection leaves it alone) and a box to choose it for
// the next payment; and "Merge small coins", which pays the small coins back to the main
// address in payments of at most 800 inputs, each reviewed, sent one after the other.
import { $ } from '../kit/dom.js';
import { openModal, closeModal, showDialog } from '../kit/dialogs.js';
import { toast } from '../kit/toast.js';
import { short, velkToOvl } from '../../core/format.js';
import { MATURITY } from '../../core/constants.js';
import { coinFigures, sortCoins } from '../../core/coins.js';
import { frozenRefs, isFrozen, labelOf, withFrozen } from '../../core/labels.js';
import { loadCoins } from '../../services/coins.js';
import { storeLabels } from '../../services/labels.js';
import { mergeSmallCoins } from '../../services/payments.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { chosenCoins, setChosen } from './coins-choice.js';
import { currentLabels, editLabel } from './labels.js';
import { walletId } from './balance.js';

let view = { acct: null, coins: [], utxosByAddr: new Map(), daa: 0n, sort: 'amount', ascending: false };

function el(tag, props = {}, ...children) {
  const e = globalThis.document.createElement(tag);
  Object.assign(e, props);
  for (const c of children) e.append(c);
  return e;
}

function ageText(c) {
  return c.mature ? `${c.age} DAA · mature` : `${c.age} DAA · maturing (${MATURITY + 1n - c.age} to go)`;
}

function summary() {
  const acct = view.acct;
  const frozen = new Set(frozenRefs(currentLabels()));
  const f = coinFigures(view.coins, frozen);
  const chosen = new Set(chosenCoins(acct));
  const picked = view.coins.filter((c) => chosen.has(c.ref));
  const sum = picked.reduce((s, c) => s + c.amount, 0n);
  const parts = [`${view.coins.length} coins`, `${velkToOvl(f.mature)} OVL mature`];
  if (f.immature > 0n) parts.push(`${velkToOvl(f.immature)} OVL maturing`);
  if (f.frozen > 0n) parts.push(`${velkToOvl(f.frozen)} OVL frozen`);
  if (picked.length > 0) parts.push(`chosen: ${picked.length} coin${picked.length === 1 ? '' : 's'}, ${velkToOvl(sum)} OVL`);
  return parts.join(' · ');
}

function coinRow(c, book, chosen) {
  const tr = el('tr');
  tr.dataset.outpoint = c.ref;
  const frozen = isFrozen(book, c.ref);
  const freeze = el('input', { type: 'checkbox', className: 'coin-freeze', checked: frozen });
  freeze.setAttribute('aria-label', `Freeze coin ${short(c.ref, 10)}`);
  freeze.addEventListener('change', () => toggleFreeze(c.ref, freeze.checked));
  const pick = el('input', { type: 'checkbox', className: 'coin-pick', checked: chosen.has(c.ref), disabled: !c.mature });
  pick.setAttribute('aria-label', `Choose coin ${short(c.ref, 10)} for the next payment`);
  pick.addEventListener('change', () => {
    setChosen(view.acct, c.ref, pick.checked);
    drawSummary();
  });
  const label = labelOf(book, 'output', c.ref);
  const addrLabel = labelOf(book, 'addr', c.addr);
  const labelBtn = el('button', { type: 'button', className: 'btn ghost sm coin-label-btn', textContent: label ? 'Edit' : 'Label' });
  labelBtn.setAttribute('aria-label', `Label coin ${short(c.ref, 10)}`);
  labelBtn.addEventListener('click', async () => {
    await editLabel('output', c.ref);
    drawCoins();
  });
  tr.append(
    el('td', {}, el('label', { className: 'coin-pick-lbl' }, pick, ' use')),
    el('td', { className: 'mono' }, el('bdi', { textContent: short(c.addr, 14) }),
      ...(addrLabel ? [el('div', { className: 'coin-sub' }, el('bdi', { textContent: addrLabel }))] : [])),
    el('td', { className: 'num', textContent: `${velkToOvl(c.amount)} OVL` }),
    el('td', { className: c.mature ? '' : 'coin-young', textContent: ageText(c) }),
    el('td', {}, el('bdi', { className: 'coin-label', textContent: label }), labelBtn),
    el('td', {}, el('label', { className: 'coin-freeze-lbl' }, freeze, ' frozen')),
  );
  return tr;
}

function drawSummary() {
  const s = $('coins-summary');
  if (s) s.textContent = summary();
}

function drawCoins() {
  const body = $('coins-body');
  if (!body) return;
  const book = currentLabels();
  const chosen = new Set(chosenCoins(view.acct));
  body.replaceChildren(...sortCoins(view.coins, view.sort, view.ascending).map((c) => coinRow(c, book, chosen)));
  for (const th of $('coins')?.querySelectorAll('th[data-sort]') ?? []) {
    th.setAttribute('aria-sort', th.dataset.sort === view.sort ? (view.ascending ? 'ascending' : 'descending') : 'none');
  }
  drawSummary();
}

function toggleFreeze(ref, on) {
  try {
    storeLabels(walletId(view.acct), withFrozen(currentLabels(), ref, on));
  } catch (e) {
    toast(`Error: ${e.message}`, false);
  }
  drawSummary();
}

function sortBy(key) {
  view.ascending = view.sort === key ? !view.ascending : key !== 'amount' && key !== 'age';
  view.sort = key;
  drawCoins();
}

function build() {
  const head = (key, text) => {
    const b = el('button', { type: 'button', className: 'linkish', textContent: text });
    b.addEventListener('click', () => sortBy(key));
    const th = el('th', {}, b);
    th.dataset.sort = key;
    return th;
  };
  const table = el('table', { className: 'coins-table' },
    el('thead', {}, el('tr', {},
      el('th', { textContent: 'Use' }), head('addr', 'Address'), head('amount', 'Amount'), head('age', 'Age'),
      el('th', { textContent: 'Label' }), el('th', { textContent: 'Freeze' }))),
    el('tbody', { id: 'coins-body' }));
  const merge = el('button', { type: 'button', id: 'coins-merge', className: 'btn ghost', textContent: 'Merge small coins' });
  merge.addEventListener('click', () => mergeCoins());
  const done = el('button', { type: 'button', id: 'coins-close', className: 'btn', textContent: 'Done' });
  done.addEventListener('click', () => closeModal($('coins'), 'ok'));
  const dlg = el('dialog', { id: 'coins', className: 'dlg coins-dlg' },
    el('h2', { id: 'coins-title', textContent: 'Coins' }),
    el('p', { className: 'detail', textContent: 'Choose coins to pay your next payment with exactly those, or freeze coins so that '
      + 'payments leave them alone. A coin can be spent once it is more than 200 DAA old.' }),
    el('div', { id: 'coins-summary', className: 'hint', role: 'status' }),
    el('div', { className: 'coins-scroll' }, table),
    el('div', { className: 'row dlg-buttons' }, merge, done));
  dlg.setAttribute('aria-labelledby', 'coins-title');
  globalThis.document.body.append(dlg);
  return dlg;
}

async function reload() {
  const acct = view.acct;
  const got = await loadCoins(acct);
  if (!stillOpen(acct)) return false;
  Object.assign(view, got);
  return true;
}

/** Opens the Coins view with the wallet's coins as the explorer lists them now. */
export async function openCoins() {
  if (!accountReady()) return;
  const acct = currentAccount();
  const btn = $('w-coins-btn');
  if (btn) btn.disabled = true;
  try {
    view = { ...view, acct };
    if (!(await reload())) return;
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
    return;
  } finally {
    if (btn) btn.disabled = false;
  }
  const dlg = $('coins') ?? build();
  drawCoins();
  await openModal(dlg, $('coins-close'));
}

/** Merges the small coins: each batch reviewed, signed and submitted before the next is shown. */
export async function mergeCoins() {
  const acct = view.acct;
  if (!acct || !stillOpen(acct)) return;
  const btn = $('coins-merge');
  if (btn) btn.disabled = true;
  let result = { sent: [], stopped: null };
  try {
    result = await mergeSmallCoins(acct, {
      frozen: frozenRefs(currentLabels()),
      review: (b, n, of) => {
        if (btn) btn.textContent = 'Merge small coins';
        return showDialog({
          id: 'merge-review',
          title: `Merge coins: payment ${n} of ${of}`,
          lines: ['These coins are paid back to your main address as one coin.'],
          rows: [
            { id: 'merge-to', label: 'To', value: acct.primaryAddr },
            { id: 'merge-inputs', label: 'Coins merged', value: String(b.inputs) },
            { id: 'merge-sum', label: 'Their sum', value: `${velkToOvl(b.sum)} OVL` },
            { id: 'merge-fee', label: 'Network fee', value: `${velkToOvl(b.fee)} OVL` },
            { id: 'merge-result', label: 'New coin', value: `${velkToOvl(b.result)} OVL` },
          ],
          ok: 'Merge', cancel: 'Stop', okId: 'merge-ok', cancelId: 'merge-cancel',
        });
      },
      onProgress: (n, done, total) => { if (btn) btn.textContent = `Payment ${n}: signing ${done} / ${total}…`; },
    });
    if (result.stopped === 'nothing') toast('There are no mature small coins to merge.', false);
    else if (result.stopped === 'rejected') toast(`Rejected: ${result.why}`, false);
    else if (result.stopped === 'locked') toast('Not sent: the wallet was locked.', false);
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    if (btn) {
      btn.disabled = false;
      btn.textContent = 'Merge small coins';
    }
  }
  const n = result.sent.length;
  if (n > 0 && stillOpen(acct)) {
    if (result.stopped === null) {
      toast(`Merged: ${n} payment${n === 1 ? '' : 's'} sent. The new coins can be spent once they are mature.`);
    }
    try {
      if (await reload()) drawCoins();
    } catch {
      // The list stays as it was; the next opening reads it again.
    }
  }
}
