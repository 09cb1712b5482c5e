// The soak's figures: resident memory read from /proc, WebKit's helper processes found by the
// data folder they inherit, and the closing summary. summarise() is pure.
import { readdirSync, readFileSync } from 'node:fs';

// VmRSS and VmHWM (kB) from a /proc/<pid>/status text.
export function parseMemory(status) {
  const kb = (key) => {
    const m = new RegExp(`^${key}:\\s+(\\d+) kB$`, 'm').exec(status);
    return m ? Number(m[1]) : 0;
  };
  return { rssKb: kb('VmRSS'), hwmKb: kb('VmHWM') };
}

export function readMemory(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '?';
    return { name, ...parseMemory(status) };
  } catch {
    return { name: '?', rssKb: 0, hwmKb: 0 };
  }
}

// WebKit's web and network processes of the app run with its XDG_DATA_HOME and a WebKit name.
export function helperPids(dataHome, appPid) {
  const needle = `XDG_DATA_HOME=${dataHome}`;
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d) || Number(d) === appPid) continue;
    try {
      const name = /^Name:\s+(.*)$/m.exec(readFileSync(`/proc/${d}/status`, 'utf8'))?.[1] ?? '';
      if (!name.startsWith('WebKit') || name.startsWith('WebKitWebDriv')) continue;
      if (readFileSync(`/proc/${d}/environ`, 'utf8').split('\0').includes(needle)) out.push(Number(d));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

const mib = (kb) => (kb ? `${(kb / 1024).toFixed(1)} MiB` : '-');

// The closing figures from the per-minute samples (over every launch): RSS at the first and
// last sample and the highest peak (VmHWM for the app; for the helpers, the largest sum seen).
export function summarise(figures, { minutes, minutesRun, seed, build, sanitizer, reports, cores, leftovers }) {
  const s = figures.samples;
  const first = s[0];
  const last = s[s.length - 1];
  const helperSum = (x) => (x ? x.helpers.reduce((t, h) => t + h.rssKb, 0) : 0);
  const record = {
    minutesAsked: minutes,
    minutesRun,
    seed,
    build,
    sanitizer,
    commands: figures.commands,
    answered: figures.answered,
    refused: figures.refused,
    crashes: figures.crashes.length,
    crashList: figures.crashes,
    sanitizerReports: reports,
    coreFiles: cores,
    leftovers,
    appRssKb: { start: first?.app?.rssKb ?? 0, end: last?.app?.rssKb ?? 0, peak: Math.max(0, ...s.map((x) => x.app?.hwmKb ?? 0)) },
    helpersRssKb: { start: helperSum(first), end: helperSum(last), peak: Math.max(0, ...s.map(helperSum)) },
  };
  const crashText = figures.crashes.map((c) => `run ${c.session}, minute ${c.minute}, after ${c.commands} commands: ${c.how}`);
  const text = [
    `soak: ${minutesRun} of ${minutes} minutes, ${build} (sanitizer: ${sanitizer}), seed ${seed}`,
    `  commands run:      ${record.commands} (answered ${record.answered}, refused ${record.refused})`,
    `  crashes:           ${record.crashes}${crashText.length ? ` (${crashText.join('; ')})` : ''}`,
    `  sanitizer reports: ${reports}`,
    `  core files:        ${cores}`,
    `  app RSS:           start ${mib(record.appRssKb.start)}, end ${mib(record.appRssKb.end)}, peak ${mib(record.appRssKb.peak)}`,
    `  WebKit helpers:    start ${mib(record.helpersRssKb.start)}, end ${mib(record.helpersRssKb.end)}, peak ${mib(record.helpersRssKb.peak)}`,
    `  left running:      ${leftovers}`,
    ...figures.notes.map((n) => `  note: ${n}`),
  ].join('\n');
  return { record, text };
}
