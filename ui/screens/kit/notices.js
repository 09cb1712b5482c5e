// Shows the services' notices: the text as a toast, then the tab the notice names, if any.
import { onNotice } from '../../services/notices.js';
import { toast } from './toast.js';
import { tab } from './tabs.js';

export function showNotice({ text, ok = true, tab: name } = {}) {
  toast(text, ok);
  if (name) tab(name);
}

let shown = false;

/** Makes the notices show; once, however often it is called. */
export function showNotices() {
  if (shown) return;
  shown = true;
  onNotice(showNotice);
}
