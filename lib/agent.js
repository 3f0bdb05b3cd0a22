'use strict';

// proxy-resolver/agent: http and https requests routed by the system's proxy settings, over the
// package's own library.
const { agentOver } = require('./agent/create-agent');

module.exports = { createAgent: agentOver(require('./promises')) };
