// Facts of the coin and the app that several modules need, each with its one home here.

/** The coin's address prefix, as it is written before the colon. */
export const ADDRESS_HRP = 'ovrel';
/** What every address of the coin starts with. */
export const ADDRESS_PREFIX = `${ADDRESS_HRP}:`;

/** The most inputs one payment may have. */
export const MAX_INPUTS = 800;
/** DAA score units a coin must be older than before it can be spent. */
export const MATURITY = 200n;

/** The flat network fee of a send, in velk. */
export const FEE_VELK = 20000n;

/** The port the built-in stratum server listens on for ASIC rigs. */
export const STRATUM_PORT = 5555;
/** The node's peer-to-peer port, which a public node behind NAT forwards. */
export const P2P_PORT = 22111;
