// Types of proxy-resolver/agent as an ES module.
import * as agent from './agent.js';

export * from './agent.js';
export default agent;
