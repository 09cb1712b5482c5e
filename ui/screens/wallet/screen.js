// The Wallet tab: which panel shows (setup, unlock, or the open wallet), and
// the wiring of every control to its flow.

import { $, on, setText, show } from '../kit/dom.js';
import { detach } from '../../core/async.js';
import { pwStrength, short } from '../../core/format.js';
import { copyText } from '../kit/clipboard.js';
import { toast } from '../kit/toast.js';
import { hasKeystore, keystoreAddr } from '../../services/keystore.js';
import { accountReady, currentAccount, lock, onAccountChange, onScanProgress, readyAccount } from '../../services/account.js';
import { backupWallet, cancelPassword, checkRevealed, clearBackup, hideBackup } from './backup.js';
import { drawFigures, drawMissed, drawOffline, drawScanProgress, refreshBalance } from './balance.js';
import { firstHistoryPage, histNext, histPrev, onFirstPage, refreshHistory, wireHistory } from './history.js';
import { onIncoming } from '../../services/incoming.js';
import { createWallet, importWallet, switchWallet, unlockWallet } from './opening.js';
import { drawQR } from './qr-canvas.js';
import { clearReveal, phraseWrittenDown, revealInView, unsavedPhraseShown } from './reveal.js';
import { copySentId, followPayments, sendMax, sendTx, showSent } from './send.js';
import {
  clearRequest, copyRequest, dismissLinkTrouble, drawRequest, openPaymentLink, payWaitingRequest, tellLinkTrouble,
} from './request.js';
import { tab } from '../kit/tabs.js';
import { followPaymentLinks } from '../../services/payment-links.js';
import { onPhraseCheck, phraseUnchecked } from '../../services/phrase-check.js';
import { NOT_BACKED_UP } from './view.js';
import {
  addToBook, drawAddrLabel, drawAddressBook, editLabel, exportLabels, importLabels, pickFromBook,
} from './labels.js';
import { cancelExport, exportHistory } from './export.js';
import { openCoins } from './coins.js';
import { clearChosen } from './coins-choice.js';
import { clearEarnings, loadEarnings } from './earnings.js';
import { redrawHistory } from './history.js';
import { onLabelsChange } from '../../services/labels.js';
import { followSpendable, onSpendable, spendableAtOnce } from '../../services/coins.js';
import { drawSpendable } from './balance.js';

const PANELS = ['w-setup', 'w-unlock', 'w-view'];

export function renderWallet() {
  // A phrase wallet between opening and its first scan: its flow owns the
  // screen (the new phrase may be showing) until it activates.
  if (currentAccount() !== null && !accountReady()) return;
  for (const id of PANELS) show(id, false);
  if (accountReady()) {
    show('w-view', true);
    setText('w-addr', readyAccount().primaryAddr);
    detach(drawQR(readyAccount().primaryAddr));
    revealInView();
    drawReminder();
    drawRequest();
    drawAddressBook();
    drawAddrLabel();
    return;
  }
  clearChosen();
  clearEarnings();
  drawAddressBook();
  if (hasKeystore()) {
    show('w-unlock', true);
    setText('w-unlock-addr', short(keystoreAddr() ?? '', 20));
  } else {
    show('w-setup', true);
  }
  // The phrase of a wallet that could not be stored is its only copy: it stays until dismissed.
  if (!unsavedPhraseShown()) clearReveal();
  clearBackup();
  clearRequest();
  showSent(null);
  drawMissed('w-scanwarn', null);
}

// An open wallet whose phrase was never checked says so until it is.
function drawReminder() {
  const el = $('w-backup-warn');
  if (!el) return;
  const due = accountReady() && phraseUnchecked(readyAccount().primaryAddr);
  el.textContent = due ? NOT_BACKED_UP : '';
  el.hidden = !due;
}

// Enter in a form's fields does what its button does.
function onEnter(ids, fn) {
  for (const id of ids) {
    on(id, 'keydown', (e) => {
      if (e.key !== 'Enter' || e.isComposing) return undefined;
      e.preventDefault();
      return fn();
    });
  }
}

export function copyAddr() {
  if (!accountReady()) return;
  copyText(readyAccount().primaryAddr);
  toast('Address copied.');
}

function showStrength() {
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
}

function wirePasswordToggles() {
  for (const tog of $('tab-wallet')?.querySelectorAll('.pw-tog') ?? []) {
    tog.addEventListener('change', () => {
      for (const id of (tog.dataset.for ?? '').split(/\s+/).filter(Boolean)) {
        const f = $(id);
        if (f) f.type = tog.checked ? 'text' : 'password';
      }
    });
  }
}

export function wireWallet() {
  on('w-create-btn', 'click', createWallet);
  on('w-show-import', 'click', () => {
    const card = $('w-import-card');
    if (card) card.hidden = !card.hidden;
  });
  on('w-import-btn', 'click', importWallet);
  on('w-unlock-btn', 'click', unlockWallet);
  onEnter(['w-pass'], unlockWallet);
  onEnter(['w-newpass', 'w-newpass2'], createWallet);
  onEnter(['w-imppass'], importWallet);
  onEnter(['w-to', 'w-amt'], sendTx);
  on('w-unlock-switch', 'click', switchWallet);
  on('w-switch-btn', 'click', switchWallet);
  on('w-lock-btn', 'click', () => lock());
  on('w-copy-btn', 'click', copyAddr);
  on('w-refresh-btn', 'click', () => {
    spendableAtOnce();
    detach(refreshBalance());
    firstHistoryPage();
    return refreshHistory();
  });
  on('w-hprev', 'click', histPrev);
  on('w-hnext', 'click', histNext);
  wireHistory();
  on('w-send-btn', 'click', sendTx);
  on('w-max', 'click', sendMax);
  on('w-backup-btn', 'click', backupWallet);
  on('w-reveal-done', 'click', phraseWrittenDown);
  on('w-reveal2-hide', 'click', hideBackup);
  on('w-reveal2-check', 'click', checkRevealed);
  on('w-sent-copy', 'click', copySentId);
  on('w-pwdlg-cancel', 'click', cancelPassword);
  on('w-newpass', 'input', showStrength);
  on('w-req-amt', 'input', drawRequest);
  on('w-req-label', 'input', drawRequest);
  on('w-req-copy', 'click', copyRequest);
  on('w-links-msg-close', 'click', dismissLinkTrouble);
  on('w-addr-label-btn', 'click', () => (accountReady() ? editLabel('addr', currentAccount().primaryAddr) : undefined));
  on('w-book-pick', 'change', pickFromBook);
  on('w-book-add', 'click', addToBook);
  on('w-export', 'click', exportHistory);
  on('w-export-cancel', 'click', cancelExport);
  on('w-labels-export', 'click', exportLabels);
  on('w-labels-import', 'click', importLabels);
  on('w-coins-btn', 'click', openCoins);
  on('w-earnings-load', 'click', loadEarnings);
  onSpendable(drawSpendable);
  followSpendable();
  onLabelsChange(() => {
    redrawHistory();
    drawAddressBook();
    drawAddrLabel();
  });
  wirePasswordToggles();
  onAccountChange((acct, what) => {
    if (what === 'figures') drawFigures(acct);
    else if (what === 'offline') drawOffline(acct);
    else renderWallet();
    if (what === 'open') detach(payWaitingRequest());
  });
  onScanProgress(drawScanProgress);
  onPhraseCheck(drawReminder);
  followPayments();
  // A payment the background check found shows on the first history page without a click.
  onIncoming((_count, _acct, page) => {
    if (onFirstPage()) detach(refreshHistory({ quiet: true, page }));
  });
}

/** Start-up: the panel for the wallet's state, then the payment links handed to the app. */
export function startWallet() {
  renderWallet();
  detach(followPaymentLinks(openPaymentLink, (lines) => {
    tab('wallet');
    tellLinkTrouble(lines);
  }));
}
