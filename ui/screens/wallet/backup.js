// Backing up: the password dialog, then the phrase or key revealed.

import { hex } from '../../core/wallet/address.js';
import { $, setText, show } from '../kit/dom.js';
import { toast } from '../kit/toast.js';
import { loadKeystore } from '../../services/keystore.js';
import { ACCT, accountReady } from '../../services/account.js';

// window.prompt cannot mask what is typed, and this is a wallet password.
export function askPassword(message) {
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

export function cancelPassword() {
  $('w-pwdlg')?.close('');
}

export function clearBackup() {
  show('w-reveal2', false);
  setText('w-reveal2-key', '');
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
