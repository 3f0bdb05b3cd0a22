// proxy-resolver/agent as an ES module.
import agent from './agent.js';

export const { createAgent } = agent;
export default agent;
