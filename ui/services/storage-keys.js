// The page's storage keys, one home each, so no two features ever share one by accident.

/** The sealed wallet. */
export const KS = 'ovrel_keystore_v2';
/** Whether the Earn worker was on, so it resumes after a restart. */
export const EARN_KEY = 'ovrel_earn';
// The runner form, so that a worker resumed after a restart finds the same
// runner. The API key stays out: it is a secret and is typed again.
export const RUNNER_KEY = 'ovrel_earn_runner';
/** The pool settings of the mining screen. */
export const POOL_CFG_KEY = 'ovrel_pool_cfg';
/** The addresses of wallets whose recovery phrase was not checked yet. */
export const UNCHECKED_KEY = 'ovrel_phrase_unchecked';
/** The pool engine's executable, apart from the pool record. */
export const ENGINE_PATH_KEY = 'ovrel_engine_path';
/** Which desktop notifications are switched on: a JSON record { payment, block, ended }. */
export const NOTIFY_KEY = 'ovrel_notify';
/** Keep it running and the close and resume switches: { keep: { node, miner, stratum, pool }, askClose, resumeStart }. */
export const KEEP_RUNNING_KEY = 'ovrel_keep_running';
/** The programs that ran, with what they were started with, for a resume at the next start. */
export const RESUME_KEY = 'ovrel_resume';
/** Mining that steps aside: the Autopilot card's switches, windows and limits, one JSON record. */
export const AUTOPILOT_KEY = 'ovrel_autopilot';
/** Labels and frozen coins per wallet: { storedAddress: label-file text }. */
export const LABELS_KEY = 'ovrel_labels';
