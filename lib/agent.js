'use strict';

// proxy-resolver/agent: http, https and fetch requests routed by the system's proxy settings,
// over the package's own library.
const { agentOver, dispatcherOver } = require('./agent/create-agent');
const { systemProxyOver } = require('./agent/use-system-proxy');

const api = require('./promises');
const createAgent = agentOver(api);
const createDispatcher = dispatcherOver(api);

module.exports = {
  createAgent,
  createDispatcher,
  useSystemProxy: systemProxyOver(createAgent, createDispatcher),
};
