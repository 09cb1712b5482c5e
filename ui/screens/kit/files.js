// Saving a text file the user names and opening one the user picks: the desktop's own save and
// open dialogs in the app (the shell reads and writes the file), a download and an upload in a
// browser.
import { invoke, isDesktop } from '../../services/bridge.js';

/** The largest file opened, in bytes: label files are small, and a huge one would hang the page. */
export const OPEN_MAX_BYTES = 16 * 1024 * 1024;

/**
 * Saves `text` under a name the user confirms (`name` suggested). Answers where it went (a path
 * in the app, the name in a browser), or '' when the user cancelled.
 */
export async function saveText({ title, name, text, type = 'text/plain' }) {
  if (isDesktop) return invoke('save_text_file', { title, name, text });
  const doc = globalThis.document;
  const url = URL.createObjectURL(new Blob([text], { type: `${type};charset=utf-8` }));
  const a = doc.createElement('a');
  a.href = url;
  a.download = name;
  a.hidden = true;
  doc.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
  return name;
}

/**
 * The text of a file the user picks: { name, text }, or null when the user cancelled. In a
 * browser `input` is the page's hidden file field, which the click opens.
 */
export async function openText({ title, input }) {
  if (isDesktop) {
    const r = await invoke('open_text_file', { title });
    return r && typeof r === 'object' && typeof r.text === 'string' ? { name: String(r.path ?? ''), text: r.text } : null;
  }
  if (!input) return null;
  const file = await new Promise((resolve) => {
    const done = () => {
      input.removeEventListener('change', done);
      input.removeEventListener('cancel', done);
      resolve(input.files?.[0] ?? null);
    };
    input.value = '';
    input.addEventListener('change', done);
    input.addEventListener('cancel', done);
    input.click();
  });
  if (!file) return null;
  if (file.size > OPEN_MAX_BYTES) throw new Error('The file is too large for a label file.');
  return { name: file.name, text: await file.text() };
}
