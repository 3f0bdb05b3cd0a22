'use strict';

// The agent's and the dispatcher's options checked and given their defaults, over any promise
// API (the package's own, or the tests' over the library under test).
const {
  validateBoolean,
  validateFunction,
  validateOptionalObject,
  validatePositiveNumber,
} = require('../validators');
const { SystemProxyAgent } = require('./system-proxy-agent');

const DEFAULT_TIMEOUTS = { connect: 10_000, proxyAnswer: 30_000 };
const FIVE_MINUTES = 5 * 60 * 1000;
// The most setTimeout takes.
const MOST_MS = 2 ** 31 - 1;

// The options both take; the rest are the http.Agent's (the dispatcher reads only maxSockets and
// keepAlive of them).
function routingOptions(options) {
  const {
    timeouts: givenTimeouts,
    badProxyRetryMs = FIVE_MINUTES,
    credentials,
    ca,
    systemCertificates = true,
    ...agentOptions
  } = validateOptionalObject(options, 'options');
  const timeouts = { ...DEFAULT_TIMEOUTS };
  for (const [name, value] of Object.entries(
    validateOptionalObject(givenTimeouts, 'options.timeouts'),
  )) {
    if (!(name in DEFAULT_TIMEOUTS) || value === undefined) continue;
    timeouts[name] = validatePositiveNumber(value, `options.timeouts.${name}`, MOST_MS);
  }
  validatePositiveNumber(badProxyRetryMs, 'options.badProxyRetryMs', MOST_MS);
  if (credentials !== undefined) validateFunction(credentials, 'options.credentials');
  validateBoolean(systemCertificates, 'options.systemCertificates');
  const roots = ca === undefined ? undefined : [ca].flat();
  return { timeouts, badProxyRetryMs, credentials, ca: roots, systemCertificates, agentOptions };
}

function agentOver(api) {
  return function createAgent(options) {
    return new SystemProxyAgent(api, routingOptions(options));
  };
}

function dispatcherOver(api) {
  return function createDispatcher(options) {
    const { agentOptions, ...routing } = routingOptions(options);
    const { maxSockets = Number.POSITIVE_INFINITY, keepAlive = true } = agentOptions;
    if (maxSockets !== Number.POSITIVE_INFINITY) {
      validatePositiveNumber(maxSockets, 'options.maxSockets', Number.MAX_SAFE_INTEGER);
    }
    validateBoolean(keepAlive, 'options.keepAlive');
    // undici is loaded by the first dispatcher, so that the agent alone does not load it.
    const { SystemProxyDispatcher } = require('./dispatcher');
    return new SystemProxyDispatcher(api, { ...routing, maxSockets, keepAlive });
  };
}

module.exports = { agentOver, dispatcherOver };
