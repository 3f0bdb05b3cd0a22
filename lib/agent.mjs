// proxy-resolver/agent as an ES module.
import agent from './agent.js';

export const { useSystemProxy, createAgent, createDispatcher } = agent;
export default agent;
