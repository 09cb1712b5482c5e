// The Wallet tab: create, import, unlock, lock, back up and switch a wallet;
// balance, main address with its QR code, history, and payments.
//
// Every flow that awaits (a password stretch, a scan, the explorer) checks
// afterwards that the account it worked for is still the open one, and
// otherwise leaves the screen to whoever replaced it.

import {
  addrFromPriv, bjson, buildSendTxHD, checkMnemonic, decodeAddress, hex, looksLikePhrase,
  makeMnemonic, privFromMnemonic, qrMatrix, unhex, validPriv,
} from '../wallet.js';
import { $, FEE_VELK, pwStrength, short, toast, velkToOvl } from './shell.js';
import { EXPLORER } from './settings.js';
import { HIST_PAGE, getBalance, getDag, getHistory, getUtxos, submitTx } from './explorer.js';
import { stringifyJSON } from './json.js';
import { parseOvl, ovlText } from './amount.js';
import {
  hasKeystore, keystoreAddr, loadKeystore, removeKeystore, sealKeystore, writeKeystore,
} from './keystore.js';
import {
  ACCT, accountReady, activate, beginOpening, closeAccount, lock, openPhrase, scanAccount,
  setSingleKey, stillCurrent,
} from './account.js';
import { renderDash, setDashSources } from './dashboard.js';

export const SEND_REFRESH_MS = 3500;
const PANELS = ['w-setup', 'w-unlock', 'w-view'];
const utf8 = (s) => new TextEncoder().encode(s);

let histOffset = 0;
let histSeq = 0;
let creating = false;
// Where the new-phrase box lives in the setup panel, to put it back there.
let revealHome = null;

function setText(id, text) {
  const el = $(id);
  if (el) el.textContent = text;
}

function show(id, on) {
  const el = $(id);
  if (el) el.hidden = !on;
}

function on(id, event, fn) {
  $(id)?.addEventListener(event, (e) => {
    const r = fn(e);
    if (r && typeof r.catch === 'function') r.catch((err) => console.error(err));
  });
}

// ---- panels and secrets on screen ----

// The new phrase must still be in view when the view panel replaces the
// setup panel (the create toast asks the user to write it down then), so the
// box moves along to the top of the view panel.
function revealInView() {
  const box = $('w-reveal');
  const view = $('w-view');
  if (box && view && !box.hidden && box.parentNode !== view) view.prepend(box);
}

function clearReveal() {
  const box = $('w-reveal');
  if (!box) return;
  box.hidden = true;
  setText('w-reveal-key', '');
  if (revealHome && box.parentNode !== revealHome.parent) {
    revealHome.parent.insertBefore(box, revealHome.next?.parentNode === revealHome.parent ? revealHome.next : null);
  }
}

function clearBackup() {
  show('w-reveal2', false);
  setText('w-reveal2-key', '');
}

export function renderWallet() {
  // A phrase wallet between opening and its first scan: its flow owns the
  // screen (the new phrase may be showing) until it activates.
  if (ACCT !== null && !accountReady()) return;
  for (const id of PANELS) show(id, false);
  if (accountReady()) {
    show('w-view', true);
    setText('w-addr', ACCT.primaryAddr);
    drawQR(ACCT.primaryAddr);
    revealInView();
    return;
  }
  if (hasKeystore()) {
    show('w-unlock', true);
    setText('w-unlock-addr', short(keystoreAddr() ?? '', 20));
  } else {
    show('w-setup', true);
  }
  clearReveal();
  clearBackup();
}

// ---- QR code ----

export function drawQR(text) {
  const canvas = $('w-qr');
  const ctx = canvas?.getContext?.('2d');
  if (!ctx) return;
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  let m;
  try {
    m = qrMatrix(String(text), 'M');
  } catch {
    ctx.fillStyle = '#63768a';
    ctx.font = '11px sans-serif';
    ctx.fillText('QR error', 8, 20);
    return;
  }
  // A 2-module quiet zone keeps the code large on a small canvas; modules are
  // drawn a pixel wide enough to overlap, so no hairline gaps show.
  const s = canvas.width / (m.count + 4);
  const w = Math.ceil(s);
  ctx.fillStyle = '#04140f';
  for (let y = 0; y < m.count; y++) {
    for (let x = 0; x < m.count; x++) {
      if (m.rows[y][x]) ctx.fillRect(Math.floor((x + 2) * s), Math.floor((y + 2) * s), w, w);
    }
  }
}

// ---- opening a wallet ----

function newPasswordFieldsClear() {
  for (const id of ['w-newpass', 'w-newpass2']) {
    const el = $(id);
    if (el) el.value = '';
  }
  setText('w-strength', '');
}

export async function createWallet() {
  if (creating) return;
  const pw = $('w-newpass')?.value ?? '';
  if (pw.length < 8) {
    toast('Password must be at least 8 characters.', false);
    return;
  }
  if (pw !== ($('w-newpass2')?.value ?? '')) {
    toast('Passwords do not match.', false);
    return;
  }
  creating = true;
  const ticket = beginOpening();
  clearReveal();
  try {
    const phrase = makeMnemonic(24);
    const secret = utf8(phrase);
    let record;
    try {
      record = await sealKeystore('hd', secret, addrFromPriv(privFromMnemonic(phrase)), pw);
    } finally {
      secret.fill(0);
    }
    if (!stillCurrent(ticket)) return;
    // Stored and opened in one step: the phrase shown is the one stored.
    writeKeystore(record);
    const acct = openPhrase(phrase);
    newPasswordFieldsClear();
    setText('w-reveal-key', phrase);
    show('w-reveal', true);
    if (!(await scanAccount()) || ACCT !== acct) {
      if ($('w-reveal-key')?.textContent === phrase) clearReveal();
      return;
    }
    await activate();
    if (ACCT !== acct) return;
    toast('Wallet created. Write down your recovery phrase now.');
  } catch (e) {
    if (stillCurrent(ticket)) toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    creating = false;
  }
}

function importFieldsClear() {
  for (const id of ['w-impkey', 'w-imppass']) {
    const el = $(id);
    if (el) el.value = '';
  }
}

export async function importWallet() {
  const btn = $('w-import-btn');
  if (!btn || btn.disabled) return;
  const raw = ($('w-impkey')?.value ?? '').trim();
  const pw = $('w-imppass')?.value ?? '';
  if (pw.length < 8) {
    toast('Set a password of at least 8 characters.', false);
    return;
  }
  btn.disabled = true;
  btn.textContent = 'Importing…';
  let ticket = null;
  try {
    let acct;
    if (looksLikePhrase(raw)) {
      if (!checkMnemonic(raw)) {
        toast('Recovery phrase is invalid, check the words and their order.', false);
        return;
      }
      ticket = beginOpening();
      clearReveal();
      const secret = utf8(raw);
      let record;
      try {
        record = await sealKeystore('hd', secret, addrFromPriv(privFromMnemonic(raw)), pw);
      } finally {
        secret.fill(0);
      }
      if (!stillCurrent(ticket)) return;
      writeKeystore(record);
      acct = openPhrase(raw);
      importFieldsClear();
      if (!(await scanAccount((text) => { btn.textContent = text; }))) return;
    } else {
      const digits = raw.startsWith('0x') ? raw.slice(2) : raw;
      if (!/^[0-9a-fA-F]{64}$/.test(digits)) {
        toast('Enter a 12/24-word phrase or a 64-hex private key.', false);
        return;
      }
      const priv = unhex(digits);
      if (!validPriv(priv)) {
        priv.fill(0);
        toast('Invalid private key.', false);
        return;
      }
      ticket = beginOpening();
      clearReveal();
      const record = await sealKeystore('key', priv, addrFromPriv(priv), pw);
      if (!stillCurrent(ticket)) return;
      writeKeystore(record);
      acct = setSingleKey(priv);
      importFieldsClear();
    }
    await activate();
    if (ACCT !== acct) return;
    toast(acct.type === 'hd' && acct.funded.length > 0
      ? `Imported. Found funds on ${acct.funded.length} address(es).`
      : 'Wallet imported.');
  } catch (e) {
    if (ticket === null || stillCurrent(ticket)) toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Import';
  }
}

export async function unlockWallet() {
  const btn = $('w-unlock-btn');
  const pass = $('w-pass');
  if (!btn || !pass || btn.disabled) return;
  btn.disabled = true;
  btn.textContent = 'Unlocking…';
  const ticket = beginOpening();
  clearReveal();
  try {
    const secret = await loadKeystore(pass.value);
    if (!stillCurrent(ticket)) {
      secret.priv?.fill(0);
      return;
    }
    pass.value = '';
    let acct;
    if (secret.type === 'hd') {
      acct = openPhrase(secret.mnemonic);
      if (!(await scanAccount((text) => { btn.textContent = text; }))) return;
    } else {
      acct = setSingleKey(secret.priv);
    }
    await activate();
    if (ACCT !== acct) return;
    toast('Unlocked.');
  } catch {
    if (stillCurrent(ticket)) toast('Wrong password.', false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Unlock';
  }
}

export function switchWallet() {
  const ok = globalThis.confirm?.('Import or create a different wallet? Make sure your current recovery phrase is ' +
    'backed up first, this device will replace it.');
  if (!ok) return;
  removeKeystore();
  closeAccount();
  const pass = $('w-pass');
  if (pass) pass.value = '';
  renderWallet();
  renderDash();
  toast('Back up done? You can now create or import another wallet.');
}

// ---- balance and history ----

export async function refreshBalance() {
  const acct = ACCT;
  if (!acct) return;
  setText('w-bal', '…');
  try {
    if (acct.type === 'hd') {
      if (!(await scanAccount())) return;
    } else {
      const total = await getBalance(acct.primaryAddr);
      if (ACCT !== acct) return;
      acct.total = total;
    }
    const bal = velkToOvl(acct.total);
    setText('w-bal', bal);
    setText('d-bal', bal);
    setText('w-addrcount', acct.type === 'hd'
      ? `${acct.funded.length} funded of ${acct.keys.length} scanned`
      : 'single address');
    setText('w-avail', acct.total > FEE_VELK ? `available: ${velkToOvl(acct.total - FEE_VELK)} OVL` : '');
  } catch {
    if (ACCT === acct) setText('w-bal', 'offline');
  }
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

function txIdOf(tx) {
  const id = tx?.transaction_id ?? tx?.transactionId;
  return id == null ? '' : String(id);
}

function localTime(ms) {
  if (ms == null || ms === '') return '';
  const d = new Date(Number(ms));
  return Number.isNaN(d.getTime()) ? '' : d.toLocaleString();
}

/** Net effect of a transaction on the wallet's addresses, in velk. */
export function netOf(tx, mine) {
  let net = 0n;
  for (const o of tx.outputs ?? []) if (mine.has(o?.script_public_key_address)) net += o.amount;
  for (const i of tx.inputs ?? []) if (mine.has(i?.previous_outpoint_address)) net -= i.previous_outpoint_amount;
  return net;
}

// Built from elements and text only: ids and addresses come from the
// explorer and must never be read as markup.
function historyRow(tx, mine) {
  const id = txIdOf(tx);
  const net = netOf(tx, mine);
  const received = net >= 0n;
  const row = el('div', 'w-hrow');
  const left = el('div', 'w-hleft');
  const link = el('a', 'w-htx', short(id, 14));
  link.href = `${EXPLORER}/txs/${encodeURIComponent(id)}`;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  left.append(link, el('div', 'w-hwhen', `${received ? 'Received' : 'Sent'} · ${localTime(tx.block_time)}`));
  const amount = el('div', `w-hamt ${received ? 'in' : 'out'}`,
    `${received ? '+' : '\u2212'}${velkToOvl(received ? net : -net)} OVL`);
  row.append(left, amount);
  return row;
}

export async function refreshHistory() {
  const acct = ACCT;
  if (!accountReady()) return;
  const seq = ++histSeq;
  const offset = histOffset;
  const box = $('w-history');
  const prev = $('w-hprev');
  const next = $('w-hnext');
  if (box) box.textContent = 'Loading…';
  // Paging clicks wait for the page on its way, so none is skipped.
  if (prev) prev.disabled = true;
  if (next) next.disabled = true;
  const list = await getHistory(acct.primaryAddr, offset);
  // Only the newest request writes, and only for the account it was made for.
  if (seq !== histSeq || ACCT !== acct || !box) return;
  const nav = $('w-histnav');
  setText('w-hpage', `page ${offset / HIST_PAGE + 1}`);
  if (prev) prev.disabled = offset === 0;
  if (!list || list.length === 0) {
    box.textContent = offset > 0 ? 'No transactions on this page.' : 'No transactions on the main address.';
    if (nav) nav.hidden = !(offset > 0);
    return;
  }
  const mine = new Set(acct.keys.map((r) => r.addr));
  box.replaceChildren(...list.map((tx) => historyRow(tx, mine)));
  if (nav) nav.hidden = false;
  if (next) next.disabled = list.length < HIST_PAGE;
}

function histPrev() {
  if (histOffset <= 0) return;
  histOffset -= HIST_PAGE;
  return refreshHistory();
}

function histNext() {
  histOffset += HIST_PAGE;
  return refreshHistory();
}

// ---- payments ----

// The signer runs for seconds on a large payment; let the "Sending…" state
// reach the screen before it takes the thread.
function repaint() {
  return new Promise((resolve) => {
    const done = () => setTimeout(resolve, 0);
    const fallback = setTimeout(resolve, 100);
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => { clearTimeout(fallback); done(); });
  });
}

function spendingRecords(acct) {
  if (acct.type !== 'hd') return acct.keys;
  return acct.funded.length > 0 ? acct.funded : acct.keys.slice(0, 1);
}

export async function sendTx() {
  const acct = ACCT;
  const btn = $('w-send-btn');
  if (!accountReady() || !btn || btn.disabled) return;
  const to = ($('w-to')?.value ?? '').trim();
  const amount = parseOvl($('w-amt')?.value ?? '');
  if (to === '' || amount === null) {
    toast('Enter a recipient and amount.', false);
    return;
  }
  try {
    decodeAddress(to);
  } catch {
    toast('Invalid recipient address.', false);
    return;
  }
  btn.disabled = true;
  btn.textContent = 'Sending…';
  try {
    const dag = await getDag();
    const utxosByAddr = new Map();
    for (const r of spendingRecords(acct)) utxosByAddr.set(r.addr, await getUtxos(r.addr));
    await repaint();
    const built = buildSendTxHD(acct.keyByAddr, acct.primaryAddr, to, amount, FEE_VELK, utxosByAddr,
      dag.virtualDaaScore);
    // Locked or switched while the coins were fetched: the user walked away
    // from this wallet, so nothing leaves it.
    if (ACCT !== acct) {
      toast('Not sent: the wallet was locked.', false);
      return;
    }
    const { ok, record } = await submitTx(bjson(built.submit));
    const id = record.transactionId;
    if (ok && id != null && id !== '') {
      toast(`Sent. Tx ${short(String(id), 16)}`);
      for (const f of ['w-to', 'w-amt']) if ($(f)) $(f).value = '';
      setTimeout(() => {
        if (ACCT !== acct) return;
        refreshBalance().catch((e) => console.error(e));
        refreshHistory().catch((e) => console.error(e));
      }, SEND_REFRESH_MS);
      return;
    }
    const d = record.detail;
    const why = d != null ? (typeof d === 'string' ? d : stringifyJSON(d)) : stringifyJSON(record);
    toast(`Rejected: ${why.slice(0, 120)}`, false);
  } catch (e) {
    toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Send';
  }
}

export function sendMax() {
  if (!accountReady() || ACCT.total <= FEE_VELK) {
    toast('Not enough balance to send.', false);
    return;
  }
  const amt = $('w-amt');
  if (amt) amt.value = ovlText(ACCT.total - FEE_VELK);
}

export function copyAddr() {
  if (!accountReady()) return;
  const addr = ACCT.primaryAddr;
  try {
    const p = globalThis.navigator?.clipboard?.writeText(addr);
    if (p && typeof p.catch === 'function') p.catch(() => legacyCopy(addr));
    else legacyCopy(addr);
  } catch {
    legacyCopy(addr);
  }
  toast('Address copied.');
}

// Webviews without the asynchronous clipboard still copy a selection.
function legacyCopy(text) {
  try {
    const t = document.createElement('textarea');
    t.value = text;
    t.setAttribute('readonly', '');
    t.style.position = 'fixed';
    t.style.opacity = '0';
    document.body.append(t);
    t.select();
    document.execCommand('copy');
    t.remove();
  } catch {
    // Nothing more to try; the address stays selectable on screen.
  }
}

// ---- backup ----

// window.prompt cannot mask what is typed, and this is a wallet password.
function askPassword(message) {
  const dlg = $('w-pwdlg');
  const input = $('w-pwdlg-pass');
  if (!dlg || !input || typeof dlg.showModal !== 'function') {
    return Promise.resolve(globalThis.prompt?.(message) ?? null);
  }
  setText('w-pwdlg-msg', message);
  input.value = '';
  input.type = 'password';
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => {
      const value = dlg.returnValue === 'ok' ? input.value : null;
      input.value = '';
      resolve(value);
    }, { once: true });
    dlg.returnValue = '';
    dlg.showModal();
    input.focus();
  });
}

export async function backupWallet() {
  const acct = ACCT;
  const btn = $('w-backup-btn');
  if (!accountReady() || !btn || btn.disabled) return;
  btn.disabled = true;
  try {
    const pw = await askPassword('Enter your password to reveal your recovery phrase / key:');
    if (!pw) return;
    let secret;
    try {
      secret = await loadKeystore(pw);
    } catch {
      toast('Wrong password.', false);
      return;
    }
    // Closed while the password was typed or stretched: nothing is revealed.
    if (ACCT !== acct) {
      secret.priv?.fill(0);
      return;
    }
    const text = secret.type === 'hd' ? secret.mnemonic : hex(secret.priv);
    secret.priv?.fill(0);
    setText('w-reveal2-key', text);
    show('w-reveal2', true);
    toast('Revealed. Keep it secret.');
  } finally {
    btn.disabled = false;
  }
}

// ---- wiring ----

export function wireWallet() {
  const box = $('w-reveal');
  if (box) revealHome = { parent: box.parentNode, next: box.nextSibling };
  on('w-create-btn', 'click', createWallet);
  on('w-show-import', 'click', () => {
    const card = $('w-import-card');
    if (card) card.hidden = !card.hidden;
  });
  on('w-import-btn', 'click', importWallet);
  on('w-unlock-btn', 'click', unlockWallet);
  on('w-pass', 'keydown', (e) => {
    if (e.key !== 'Enter') return undefined;
    e.preventDefault();
    return unlockWallet();
  });
  on('w-unlock-switch', 'click', switchWallet);
  on('w-switch-btn', 'click', switchWallet);
  on('w-lock-btn', 'click', lock);
  on('w-copy-btn', 'click', copyAddr);
  on('w-refresh-btn', 'click', () => {
    refreshBalance().catch((e) => console.error(e));
    firstHistoryPage();
    return refreshHistory();
  });
  on('w-hprev', 'click', histPrev);
  on('w-hnext', 'click', histNext);
  on('w-send-btn', 'click', sendTx);
  on('w-max', 'click', sendMax);
  on('w-backup-btn', 'click', backupWallet);
  on('w-reveal-done', 'click', clearReveal);
  on('w-pwdlg-cancel', 'click', () => $('w-pwdlg')?.close(''));
  for (const tog of $('tab-wallet')?.querySelectorAll('.pw-tog') ?? []) {
    tog.addEventListener('change', () => {
      for (const id of (tog.dataset.for ?? '').split(/\s+/).filter(Boolean)) {
        const f = $(id);
        if (f) f.type = tog.checked ? 'text' : 'password';
      }
    });
  }
  on('w-newpass', 'input', () => {
    const out = $('w-strength');
    if (!out) return;
    const pw = $('w-newpass').value;
    if (pw === '') {
      out.textContent = '';
      out.style.color = '';
      return;
    }
    const s = pwStrength(pw);
    out.textContent = s.label;
    out.style.color = s.color;
  });
  setDashSources({
    account: () => (accountReady() ? ACCT : null),
    hasKeystore,
    refreshBalance,
  });
}
