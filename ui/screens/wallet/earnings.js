// The earnings chart: mining rewards per day over the last 30 days, with their total, drawn from
// the history of the wallet's addresses (only as far back as the window reaches).
import { $, setText } from '../kit/dom.js';
import { velkToOvl } from '../../core/format.js';
import { EARNING_DAYS, dailyEarnings } from '../../core/earnings.js';
import { stopper, wholeHistory } from '../../services/history-export.js';
import { accountReady, currentAccount, stillOpen } from '../../services/account.js';
import { currentLabels } from './labels.js';
import { historyAddresses } from './export.js';

const DAY_MS = 86400000;
let loading = null;

function css(name, fallback) {
  const v = globalThis.getComputedStyle?.(globalThis.document.documentElement).getPropertyValue(name).trim();
  return v || fallback;
}

/** Draws the bars of `days` ({ day, velk }) into the chart's canvas. */
export function drawEarnings(days) {
  const canvas = $('w-earnings-chart');
  const ctx = canvas?.getContext?.('2d');
  if (!ctx) return;
  const { width, height } = canvas;
  ctx.clearRect(0, 0, width, height);
  const top = days.reduce((m, d) => (d.velk > m ? d.velk : m), 0n);
  const slot = width / days.length;
  ctx.fillStyle = css('--teal', '#2fd1b2');
  days.forEach((d, i) => {
    if (d.velk === 0n || top === 0n) return;
    // Scaled in integers first, so large sums keep their proportion.
    const h = Math.max(2, Number((d.velk * BigInt(height - 14)) / top));
    ctx.fillRect(Math.floor(i * slot) + 1, height - h, Math.max(1, Math.floor(slot) - 2), h);
  });
  ctx.fillStyle = css('--faint', '#63768a');
  ctx.font = '10px sans-serif';
  ctx.fillText(days[0].day.slice(5), 2, 10);
  const last = days[days.length - 1].day.slice(5);
  ctx.fillText(last, width - ctx.measureText(last).width - 2, 10);
}

/** Reads the last 30 days of the wallet's history and draws its rewards. */
export async function loadEarnings() {
  if (!accountReady() || loading) return;
  const acct = currentAccount();
  const now = Date.now();
  loading = stopper();
  setText('w-earnings-total', 'Reading the history…');
  try {
    const txs = await wholeHistory(historyAddresses(acct), { stop: loading, since: now - EARNING_DAYS * DAY_MS });
    if (!stillOpen(acct)) return;
    const mine = new Set(acct.keys.map((r) => r.addr));
    const { days, total } = dailyEarnings(txs, mine, currentLabels(), now);
    const count = days.reduce((s, d) => s + d.count, 0);
    const box = $('w-earnings');
    if (box) box.dataset.total = total.toString();
    drawEarnings(days);
    setText('w-earnings-total', `${velkToOvl(total)} OVL from ${count} reward${count === 1 ? '' : 's'} in the last ${EARNING_DAYS} days`);
  } catch (e) {
    if (stillOpen(acct)) setText('w-earnings-total', `The history could not be read (${e?.message ?? e}).`);
  } finally {
    loading = null;
  }
}

export function clearEarnings() {
  loading?.stop();
  const canvas = $('w-earnings-chart');
  canvas?.getContext?.('2d')?.clearRect(0, 0, canvas.width, canvas.height);
  setText('w-earnings-total', '');
}
