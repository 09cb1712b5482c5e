// The hash-rate history: the figures of the 4-second poll over the last 30
// minutes, and the geometry that draws them on a canvas. The history and the
// geometry are pure; only `drawChart` touches a canvas.

import { AS_PRINTED, fmtRate, parseHashrate } from '../../core/hashrate.js';

export const HISTORY_MS = 30 * 60 * 1000;

/**
 * Adds one poll's answer to `history` (oldest first) and drops what is older
 * than the window. While nothing mines the sample is a gap, so the line
 * breaks instead of joining two runs. A change between scaled and unscaled
 * figures (another kind of program) starts the history afresh: the two do
 * not share an axis.
 */
export function addSample(history, at, on, hashrate) {
  const parsed = on ? parseHashrate(hashrate) : null;
  const last = [...history].reverse().find((s) => s.value !== null);
  let kept = history.filter((s) => s.at > at - HISTORY_MS && s.at <= at);
  if (parsed && last && last.scaled !== parsed.scaled) kept = [];
  kept.push(parsed ? { at, value: parsed.value, scaled: parsed.scaled } : { at, value: null, scaled: false });
  return kept;
}

// A round top for the axis: 1, 2 or 5 times a power of ten.
export function niceMax(v) {
  if (!(v > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(v));
  for (const m of [1, 2, 5, 10]) if (v <= m * p) return m * p;
  return 10 * p;
}

function axisText(v, scaled) {
  if (scaled) return fmtRate(v);
  return Number.isInteger(v) ? String(v) : v.toFixed(2);
}

/**
 * Where everything goes on a `width` × `height` chart ending at `now`: the
 * runs of the line as lists of points, and the top and bottom axis labels.
 * Time runs left to right over the whole window; 0 sits on the bottom edge.
 */
export function chartGeometry(history, now, width, height, pad = 6) {
  const samples = history.filter((s) => s.at > now - HISTORY_MS && s.at <= now);
  const values = samples.filter((s) => s.value !== null);
  const scaled = values.length > 0 && values[values.length - 1].scaled;
  const top = niceMax(Math.max(0, ...values.map((s) => s.value)));
  const x = (at) => pad + ((at - (now - HISTORY_MS)) / HISTORY_MS) * (width - 2 * pad);
  const y = (v) => height - pad - (v / top) * (height - 2 * pad);
  const runs = [];
  let run = null;
  for (const s of samples) {
    if (s.value === null) {
      run = null;
      continue;
    }
    if (!run) runs.push((run = []));
    run.push([x(s.at), y(s.value)]);
  }
  return { runs, top, scaled, topLabel: axisText(top, scaled), bottomLabel: axisText(0, scaled), empty: values.length === 0 };
}

/** Draws the history on a canvas; the canvas keeps its CSS size, sharp on dense screens. */
export function drawChart(canvas, history, now = Date.now()) {
  const ctx = canvas?.getContext?.('2d');
  if (!ctx) return;
  const ratio = globalThis.devicePixelRatio || 1;
  const w = canvas.clientWidth || canvas.width;
  const h = canvas.clientHeight || canvas.height;
  if (canvas.width !== Math.round(w * ratio)) canvas.width = Math.round(w * ratio);
  if (canvas.height !== Math.round(h * ratio)) canvas.height = Math.round(h * ratio);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, w, h);

  const styles = globalThis.getComputedStyle?.(canvas);
  const color = (name, fallback) => styles?.getPropertyValue(name)?.trim() || fallback;
  const g = chartGeometry(history, now, w, h, 6);

  ctx.strokeStyle = color('--line', 'rgba(120,150,175,.14)');
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(6, h - 6.5);
  ctx.lineTo(w - 6, h - 6.5);
  ctx.moveTo(6, 6.5);
  ctx.lineTo(w - 6, 6.5);
  ctx.stroke();

  ctx.fillStyle = color('--faint', '#63768a');
  ctx.font = '11px ' + color('--sans', 'sans-serif');
  ctx.textBaseline = 'top';
  // A unitless reading is drawn on its own scale and says so.
  const top = g.scaled ? g.topLabel : `${g.topLabel} (${AS_PRINTED})`;
  ctx.fillText(g.empty ? 'No hash rate yet' : top, 10, 10);
  ctx.textBaseline = 'bottom';
  ctx.fillText('30 min ago', 10, h - 10);
  ctx.textAlign = 'right';
  ctx.fillText('now', w - 10, h - 10);
  ctx.textAlign = 'left';

  ctx.strokeStyle = color('--teal', '#34d6c6');
  ctx.lineWidth = 2;
  ctx.lineJoin = 'round';
  for (const run of g.runs) {
    ctx.beginPath();
    if (run.length === 1) {
      ctx.arc(run[0][0], run[0][1], 1.5, 0, 2 * Math.PI);
    } else {
      run.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(px, py) : ctx.lineTo(px, py)));
    }
    ctx.stroke();
  }
}
