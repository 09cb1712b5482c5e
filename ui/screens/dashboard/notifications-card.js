// The dashboard's "Notifications" card: one switch per kind of desktop notification, restored
// from the page's storage at start and stored again at every change.
import { $, on } from '../kit/dom.js';
import { NOTIFY_KINDS } from '../../core/notifications.js';
import { notifySwitches, setNotifySwitch } from '../../services/desktop-notifications.js';

/** The id of a kind's switch. */
export const switchId = (kind) => `n-${kind}`;

export function wireNotificationsCard() {
  const saved = notifySwitches();
  for (const kind of NOTIFY_KINDS) {
    const box = $(switchId(kind));
    if (!box) continue;
    box.checked = saved[kind];
    on(switchId(kind), 'change', () => setNotifySwitch(kind, box.checked));
  }
}
