// Opening a wallet: create, import (a phrase or a raw key), unlock, and
// switch to another one. Create and import store and open through one path.
//
// Every flow that awaits (a password stretch, a scan) checks afterwards that
// it still owns the opening, and otherwise leaves the screen to whoever
// replaced it.

import { unhex } from '../../core/wallet/address.js';
import { coreCall, loadCore, warmWorker } from '../../services/wallet-client.js';
import { $, setText } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { toast } from '../kit/toast.js';
import { keystoreAddr, loadKeystore, removeKeystore, sealKeystore, writeKeystore } from '../../services/keystore.js';
import { phraseUnchecked, setPhraseChecked } from '../../services/phrase-check.js';
import { forgetLabels } from '../../services/labels.js';
import { askDialog } from '../kit/dialogs.js';
import { switchLines } from './view.js';
import { announce, beginOpening, closeAccount, currentAccount, openPhrase, scanAccount, setSingleKey, stillOpen } from '../../services/account.js';
import { refreshBalance } from './balance.js';
import { firstHistoryPage, refreshHistory } from './history.js';
import { clearReveal, newPhraseShown, showNewPhrase } from './reveal.js';

const utf8 = (s) => new TextEncoder().encode(s);

let creating = false;

function clearFields(ids) {
  for (const id of ids) {
    const el = $(id);
    if (el) el.value = '';
  }
}

/**
 * Seals a new wallet under the password, stores it and opens it, in one step
 * so the wallet opened is the one stored. `wallet` is {type: "hd", phrase} or
 * {type: "key", priv}. Answers the open account, or null when the opening was
 * overtaken meanwhile (nothing is stored then).
 */
async function sealAndOpen(ticket, wallet, password) {
  const hd = wallet.type === 'hd';
  const addr = await coreCall('addrFromPriv', hd ? await coreCall('privFromMnemonic', wallet.phrase) : wallet.priv);
  const secret = hd ? utf8(wallet.phrase) : wallet.priv;
  let record;
  try {
    record = await sealKeystore(wallet.type, secret, addr, password);
  } finally {
    if (hd) secret.fill(0);
  }
  if (!ticket.current()) return null;
  writeKeystore(record);
  return hd ? openPhrase(wallet.phrase) : setSingleKey(wallet.priv);
}

/** Shows the open account: every screen draws it, then its balance and first history page. */
export async function activate() {
  const acct = currentAccount();
  announce('open');
  await refreshBalance();
  if (!stillOpen(acct)) return;
  firstHistoryPage();
  detach(refreshHistory());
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
  const btn = $('w-create-btn');
  const busy = (on) => {
    if (!btn) return;
    btn.disabled = on;
    btn.textContent = on ? 'Creating…' : 'Create wallet';
    btn.setAttribute('aria-busy', String(on));
  };
  busy(true);
  warmWorker();
  const ticket = beginOpening();
  clearReveal();
  try {
    const phrase = await coreCall('makeMnemonic', 24);
    if (!ticket.current()) return;
    const acct = await sealAndOpen(ticket, { type: 'hd', phrase }, pw);
    if (!acct) return;
    // Not backed up until its check is passed; closing the app before then leaves it so.
    setPhraseChecked(keystoreAddr(), false);
    clearFields(['w-newpass', 'w-newpass2']);
    setText('w-strength', '');
    showNewPhrase(phrase);
    if (!(await scanAccount()) || !stillOpen(acct)) {
      if (newPhraseShown(phrase)) clearReveal();
      return;
    }
    await activate();
    if (!stillOpen(acct)) return;
    toast('Wallet created. Write down your recovery phrase now.');
  } catch (e) {
    if (ticket.current()) toast(`Error: ${e?.message ?? e}`, false);
  } finally {
    creating = false;
    busy(false);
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
  warmWorker();
  let ticket = null;
  try {
    let wallet;
    if (await coreCall('looksLikePhrase', raw)) {
      if (!(await coreCall('checkMnemonic', raw))) {
        toast('Recovery phrase is invalid, check the words and their order.', false);
        return;
      }
      wallet = { type: 'hd', phrase: raw };
    } else {
      const digits = raw.startsWith('0x') ? raw.slice(2) : raw;
      if (!/^[0-9a-fA-F]{64}$/.test(digits)) {
        toast('Enter a 12/24-word phrase or a 64-hex private key.', false);
        return;
      }
      // A raw-key wallet keeps its one key on the page, so the page loads the core for it.
      const { validPriv } = await loadCore();
      const priv = unhex(digits);
      if (!validPriv(priv)) {
        priv.fill(0);
        toast('Invalid private key.', false);
        return;
      }
      wallet = { type: 'key', priv };
    }
    ticket = beginOpening();
    clearReveal();
    const acct = await sealAndOpen(ticket, wallet, pw);
    if (!acct) return;
    clearFields(['w-impkey', 'w-imppass']);
    if (acct.type === 'hd' && !(await scanAccount((text) => { btn.textContent = text; }))) return;
    await activate();
    if (!stillOpen(acct)) return;
    toast(acct.type === 'hd' && acct.funded.length > 0
      ? `Imported. Found funds on ${acct.funded.length} address(es).`
      : 'Wallet imported.');
  } catch (e) {
    if (ticket === null || ticket.current()) toast(`Error: ${e?.message ?? e}`, false);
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
  warmWorker();
  try {
    const secret = await loadKeystore(pass.value);
    // A raw-key wallet keeps its one key on the page, so the page loads the core for it; a
    // phrase wallet's keys come from the worker.
    if (secret.type !== 'hd') await loadCore();
    if (!ticket.current()) {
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
    if (!stillOpen(acct)) return;
    toast('Unlocked.');
  } catch {
    if (ticket.current()) toast('Wrong password.', false);
  } finally {
    btn.disabled = false;
    btn.textContent = 'Unlock';
  }
}

export async function switchWallet() {
  const addr = keystoreAddr();
  const ok = await askDialog({
    title: 'Switch wallet', lines: switchLines(!phraseUnchecked(addr)), ok: 'Remove and switch', cancel: 'Cancel',
    danger: true,
  });
  if (!ok) return;
  removeKeystore();
  setPhraseChecked(addr, true);
  forgetLabels(addr);
  const pass = $('w-pass');
  if (pass) pass.value = '';
  closeAccount();
  toast('Back up done? You can now create or import another wallet.');
}
