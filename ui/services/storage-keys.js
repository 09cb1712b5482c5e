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
/** Labels and frozen coins per wallet: { storedAddress: label-file text }. */
export const LABELS_KEY = 'ovrel_labels';
