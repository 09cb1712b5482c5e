// The close question: while mining runs and the user wants it ("Ask before closing while
// mining"), the window's close button asks first. The shell is told whenever that wish changes
// (close_guard); when the button is pressed it fires a bare event, the page says at once that
// it is asking (the shell closes anyway if it does not hear that within seconds), and the
// user's answer closes the window or keeps it.
import { invoke, isDesktop } from './bridge.js';
import { switches } from './autopilot-switches.js';

export const CLOSE_EVENT = 'ovrel-close-asked';
const MINING = ['miner', 'stratum', 'pool'];

const running = { miner: false, stratum: false, pool: false };
let told = null;
let asker = async () => true;

/** Whether the close button should ask: a mining program runs and the switch is on. */
export function closeWish(programs, askClose) {
  return askClose === true && MINING.some((r) => programs?.[r] === true);
}

function tellShell() {
  const wish = closeWish(running, switches().askClose);
  if (!isDesktop || wish === told) return;
  told = wish;
  invoke('close_guard', { ask: wish }).catch(() => {
    told = null; // asked again with the next reading
  });
}

/** A reading of which programs run, `{ role: running }`; roles not named keep their value. */
export function closeProgramsSeen(programs) {
  for (const r of MINING) if (typeof programs?.[r] === 'boolean') running[r] = programs[r];
  tellShell();
}

/** The switch changed: the shell hears the new wish. */
export function closeSwitchChanged() {
  tellShell();
}

/** `fn()` asks the user and answers true to close; the screen that owns the dialog sets it. */
export function setCloseAsker(fn) {
  asker = fn;
}

async function asked() {
  try {
    await invoke('close_reply', { answer: 'asking' });
    const close = await asker();
    await invoke('close_reply', { answer: close ? 'close' : 'stay' });
  } catch (e) {
    console.error(e);
  }
}

if (isDesktop) {
  globalThis.addEventListener?.(CLOSE_EVENT, () => {
    asked();
  });
  // A page loaded again starts with the shell's default (no question) until the first reading.
  told = false;
}
