// Room on the disk that holds the app's data folder, where the page's storage keeps the wallet.
// The shell measures its data folder (the page's storage lives inside it); an ordinary browser
// has no shell and no way to know.
import { invoke } from './bridge.js';

/** Below this many megabytes free, a new wallet may not be stored: the user is told first. */
export const DISK_FLOOR_MB = 50;

/** Free megabytes on the data folder's disk, or null when that is not known. */
export async function dataDiskFreeMb() {
  if (!invoke) return null;
  try {
    const gb = Number(await invoke('disk_free_gb'));
    // The shell answers -1 when it could not measure.
    return Number.isFinite(gb) && gb >= 0 ? gb * 1000 : null;
  } catch {
    return null;
  }
}

/** Whether `mb` (free megabytes, null for unknown) is known to be below the floor. */
export function lowOnRoom(mb) {
  return mb !== null && mb < DISK_FLOOR_MB;
}
