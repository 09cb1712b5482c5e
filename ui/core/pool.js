// Pool settings: the record built from the form, the pool user name, what
// the summary shows, and the argument list each known engine takes. Pure:
// the form's values come in, text and lists go out.

// The password pools accept when they do not use one; the `p-pass` hint and
// the stratum note show the same character.
import { ADDRESS_PREFIX } from './constants.js';

export const POOL_PASS = 'x';
export const DEFAULT_WORKER = 'rig1';

/** The pool record from raw form values; empty fields take their defaults. */
export function poolRecord({ url = '', wallet = '', worker = '', pass = '' } = {}, primaryAddr = '') {
  const t = (v) => String(v ?? '').trim();
  return {
    url: t(url),
    wallet: t(wallet) || (typeof primaryAddr === 'string' ? primaryAddr : ''),
    worker: t(worker) || DEFAULT_WORKER,
    pass: t(pass) || POOL_PASS,
  };
}

export function poolUser(cfg) {
  return `${cfg.wallet}.${cfg.worker}`;
}

export function isOvrelAddress(text) {
  return typeof text === 'string' && text.startsWith(ADDRESS_PREFIX);
}

// The record as saved under ovrel_pool_cfg, members in their fixed order.
export function poolRecordJson(cfg) {
  return JSON.stringify({ url: cfg.url, wallet: cfg.wallet, worker: cfg.worker, pass: cfg.pass });
}

/** The rows of the summary card: label and value, both plain text. */
export function summaryRows(cfg) {
  return [['URL', cfg.url], ['Worker / user', poolUser(cfg)], ['Password', cfg.pass]];
}

// Placeholders are filled in this order, each everywhere it occurs; a value
// that itself holds "{pass}" is therefore filled again by the later step.
function fillCustom(template, cfg) {
  return template.trim()
    .split('{url}').join(cfg.url)
    .split('{user}').join(poolUser(cfg))
    .split('{pass}').join(cfg.pass);
}

/**
 * The arguments for engine `key`. The three known engines get each value as
 * one argument, spaces and all; only the custom line is split at white
 * space, because the user wrote it as one line.
 */
export function poolArgs(key, cfg, customArgs = '') {
  const user = poolUser(cfg);
  switch (key) {
    case 'lolminer':
      return ['--algo', 'OVREL', '--pool', cfg.url, '--user', user, '--pass', cfg.pass];
    case 'bzminer':
      return ['-a', 'ovrel', '-p', cfg.url, '-w', user];
    case 'srbminer':
      return ['--algorithm', 'ovrel', '--pool', cfg.url, '--wallet', user, '--password', cfg.pass];
    default:
      return fillCustom(String(customArgs ?? ''), cfg).split(/\s+/).filter((s) => s !== '');
  }
}

/** The saved record's url and worker, the only fields put back at start-up. */
export function restoredFields(saved) {
  let cfg;
  try {
    cfg = JSON.parse(saved ?? 'null');
  } catch {
    return {};
  }
  if (cfg === null || typeof cfg !== 'object') return {};
  const out = {};
  if (typeof cfg.url === 'string') out.url = cfg.url;
  if (typeof cfg.worker === 'string') out.worker = cfg.worker;
  return out;
}
