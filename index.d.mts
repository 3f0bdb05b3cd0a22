// Types of the ES module entry: the nine functions as named exports, the module as the default.
import * as proxyResolver from './index.js';

export * from './index.js';
export default proxyResolver;
