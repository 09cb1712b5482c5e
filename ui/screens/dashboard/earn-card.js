// The dashboard's AI-mining card: on or off, tasks answered and earnings, drawn from the Earn
// worker's notices.
import { setDot, setText } from '../kit/dom.js';
import { earnState, onEarn } from '../../services/earn.js';

/** The card's texts for a worker state. */
export function earnCard({ earnOn, earnTasks, earnOvl }) {
  return {
    label: earnOn ? 'Contributing' : 'Off',
    dot: earnOn ? 'g' : 'r',
    tasks: String(earnTasks),
    ovl: `${earnOvl} OVL`,
  };
}

function draw() {
  const c = earnCard(earnState());
  setText('d-earn', c.label);
  setDot('d-earn-dot', c.dot);
  setText('d-earn-tasks', c.tasks);
  setText('d-earn-ovl', c.ovl);
}

export function wireEarnCard() {
  onEarn(draw);
}
