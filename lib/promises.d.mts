// Types of proxy-resolver/promises as an ES module.
import * as promises from './promises.js';

export * from './promises.js';
export default promises;
