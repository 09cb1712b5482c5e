// Backing up: the password dialog, then the phrase or key revealed in a
// modal dialog (Hide or Escape closes it), where a phrase not checked yet
// can have its check passed.

import { hex } from '../../core/wallet/address.js';
import { $, setText, show } from '../kit/dom.js';
import { toast } from '../kit/toast.js';
import { closeModal, openModal } from '../kit/dialogs.js';
import { loadKeystore } from '../../services/keystore.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { phraseUnchecked, setPhraseChecked } from '../../services/phrase-check.js';
import { askPhraseCheck, drawPhraseGrid, dropPhraseCheck } from './phrase-grid.js';

// The phrase while the backup dialog shows it (for its check), else ''.
let revealed = '';

// The password is asked in the page's own dialog: it masks what is typed.
export async function askPassword(message) {
  const dlg = $('w-pwdlg');
  const input = $('w-pwdlg-pass');
  if (!dlg || !input) return null;
  setText('w-pwdlg-msg', message);
  input.value = '';
  input.type = 'password';
  const how = await openModal(dlg, input);
  const value = how === 'ok' ? input.value : null;
  input.value = '';
  return value;
}

export function cancelPassword() {
  closeModal($('w-pwdlg'));
}

export function clearBackup() {
  dropPhraseCheck();
  revealed = '';
  closeModal($('w-reveal2'));
  show('w-reveal2', false);
  setText('w-reveal2-key', '');
}

export function hideBackup() {
  clearBackup();
}

/** The check of a revealed phrase; passing it ends the not-backed-up reminder. */
export async function checkRevealed() {
  const acct = currentAccount();
  const host = $('w-reveal2-checkhost');
  if (revealed === '' || !host) return;
  show('w-reveal2-key', false);
  show('w-reveal2-check', false);
  const passed = await askPhraseCheck(host, revealed, { skip: false });
  if (!passed || !stillOpen(acct)) return;
  setPhraseChecked(acct.primaryAddr, true);
  toast('Recovery phrase checked.');
  clearBackup();
}

export async function backupWallet() {
  const acct = currentAccount();
  const btn = $('w-backup-btn');
  if (!accountReady() || !btn || btn.disabled) return;
  btn.disabled = true;
  let dlg = null;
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
    if (!stillOpen(acct)) {
      secret.priv?.fill(0);
      return;
    }
    const key = $('w-reveal2-key');
    dlg = $('w-reveal2');
    if (!key || !dlg) return;
    if (secret.type === 'hd') {
      revealed = secret.mnemonic;
      drawPhraseGrid(key, secret.mnemonic);
    } else {
      key.textContent = hex(secret.priv);
      secret.priv.fill(0);
    }
    show('w-reveal2-key', true);
    show('w-reveal2-check', secret.type === 'hd');
    toast('Revealed. Keep it secret.');
  } finally {
    btn.disabled = false;
  }
  if (dlg) {
    await openModal(dlg, $('w-reveal2-hide'));
    clearBackup();
  }
}
