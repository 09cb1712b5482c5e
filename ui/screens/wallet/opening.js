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
import {
  WalletNotSaved, keystoreAddr, loadKeystore, removeKeystore, sealKeystore, writeKeystore,
} from '../../services/keystore.js';
import { dataDiskFreeMb, lowOnRoom } from '../../services/disk-room.js';
import { phraseUnchecked, setPhraseChecked } from '../../services/phrase-check.js';
import { forgetLabels } from '../../services/labels.js';
import { askDialog } from '../kit/dialogs.js';
import { switchLines } from './view.js';
import { announce, beginOpening, closeAccount, currentAccount, openPhrase, scanAccount, setSingleKey, stillOpen } from '../../services/account.js';
import { refreshBalance } from './balance.js';
import { firstHistoryPage, refreshHistory } from './history.js';
import { clearReveal, newPhraseShown, showNewPhrase, showUnsavedPhrase } from './reveal.js';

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
  await writeKeystore(record);
  // Overtaken while the write settled: the newer flow owns the screen and the stored record.
  if (!ticket.current()) return null;
  return hd ? openPhrase(wallet.phrase) : setSingleKey(wallet.priv);
}

/**
 * Before a wallet is stored: when the data folder's disk is known to be nearly full, the user
 * hears it first and chooses. Answers whether to go on. The write is read back either way.
 */
async function roomToStore() {
  const mb = await dataDiskFreeMb();
  if (!lowOnRoom(mb)) return true;
  return askDialog({
    title: 'The disk is nearly full',
    lines: [
      `Only ${Math.max(0, Math.floor(mb))} MB are free on the disk that holds the app's data folder, where the ` +
        'wallet is stored. It may not be saved.',
      'Free some space first, or try anyway: the app reads the wallet back and tells you if it was not saved.',
    ],
    ok: 'Try anyway',
    cancel: 'Cancel',
  });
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
  let phrase = '';
  let ticket = null;
  try {
    if (!(await roomToStore())) return;
    warmWorker();
    ticket = beginOpening();
    clearReveal();
    phrase = await coreCall('makeMnemonic', 24);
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
    if (e instanceof WalletNotSaved && ticket?.current()) {
      // Nothing was stored and nothing opens; the phrase is this wallet's only copy.
      showUnsavedPhrase(phrase);
      toast(`${e.message} Write down the recovery phrase shown.`, false);
    } else if (ticket?.current()) {
      toast(`Error: ${e?.message ?? e}`, false);
    }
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
  let ticket = null;
  try {
    if (!(await roomToStore())) return;
    btn.textContent = 'Importing…';
    warmWorker();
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
    // A wallet that was not stored says so in its own words; the fields keep what was typed.
    const text = e instanceof WalletNotSaved ? e.message : `Error: ${e?.message ?? e}`;
    if (ticket === null || ticket.current()) toast(text, false);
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
  try {
    await removeKeystore();
  } catch (e) {
    // Still stored: the wallet stays as it was, open or locked.
    toast(e.message, false);
    return;
  }
  setPhraseChecked(addr, true);
  forgetLabels(addr);
  const pass = $('w-pass');
  if (pass) pass.value = '';
  closeAccount();
  toast('Back up done? You can now create or import another wallet.');
}
