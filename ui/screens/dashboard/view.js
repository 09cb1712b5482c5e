// What the explorer's network records read as on the dashboard and the ticker; the readings
// live in the core, where the network service uses them too.
export { MAINNET, networkFigures, testNetworkName } from '../../core/network-figures.js';
