// The in-app question: a modal dialog with a title, a few lines of text and two buttons. Cancel
// has the focus, so Enter on an unread dialog does the harmless thing; Escape cancels.

/**
 * Asks and answers whether the user agreed: true for `ok`, false for `cancel` or Escape.
 * `danger` draws the OK button as a warning. Every text is shown as text.
 */
export function askDialog({ title, lines = [], ok = 'OK', cancel = 'Cancel', danger = false }) {
  const doc = globalThis.document;
  if (!doc?.createElement || !doc.body) return Promise.resolve(false);
  return new Promise((resolve) => {
    const back = doc.createElement('div');
    back.className = 'ask-back';
    const box = doc.createElement('div');
    box.className = 'ask';
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    const h = doc.createElement('h2');
    h.id = 'ask-title';
    h.textContent = String(title ?? '');
    box.setAttribute('aria-labelledby', h.id);
    box.append(h);
    for (const line of lines) {
      const p = doc.createElement('p');
      p.textContent = String(line);
      box.append(p);
    }
    const row = doc.createElement('div');
    row.className = 'row';
    const no = doc.createElement('button');
    no.type = 'button';
    no.className = 'btn ghost';
    no.id = 'ask-cancel';
    no.textContent = String(cancel);
    const yes = doc.createElement('button');
    yes.type = 'button';
    yes.className = danger ? 'btn danger' : 'btn';
    yes.id = 'ask-ok';
    yes.textContent = String(ok);
    row.append(no, yes);
    box.append(row);
    back.append(box);

    const before = doc.activeElement;
    const done = (answer) => {
      doc.removeEventListener('keydown', onKey, true);
      back.remove();
      before?.focus?.();
      resolve(answer);
    };
    const onKey = (e) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        done(false);
      } else if (e.key === 'Tab') {
        // The focus stays in the dialog.
        e.preventDefault();
        (doc.activeElement === no ? yes : no).focus();
      }
    };
    no.addEventListener('click', () => done(false));
    yes.addEventListener('click', () => done(true));
    doc.addEventListener('keydown', onKey, true);
    doc.body.append(back);
    no.focus();
  });
}
