'use strict';

// createAgent's options checked and given their defaults, over any promise API (the package's
// own, or the tests' over the library under test).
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

function agentOver(api) {
  return function createAgent(options) {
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
    return new SystemProxyAgent(api, {
      timeouts,
      badProxyRetryMs,
      credentials,
      ca: roots,
      systemCertificates,
      agentOptions,
    });
  };
}

module.exports = { agentOver };
