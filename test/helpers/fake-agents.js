'use strict';
// The agent over the fake platform's library: scripted resolveProxy answers, a settings change
// heard, and an agent for one test that leaves nothing open behind it.
const addon = require('./addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver, dispatcherOver } = require('../../lib/agent/create-agent');
const { assertNothingOpen } = require('./fake-platform');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const createAgent = agentOver(api);
const createDispatcher = dispatcherOver(api);
const PAC = 'http://127.0.0.1/proxy.pac';
const FAST = { timeouts: { connect: 2000, proxyAnswer: 300 } };

// resolveProxy answers these entries for every URL until the next call.
const answerEntries = (...entries) =>
  fake.setWinHttpScript({ config: { autoConfigUrl: PAC }, structured: entries });

// The watch thread arms its notification on its own: change until one was armed.
async function changeSettings() {
  for (let tries = 0; !fake.changeRegistry(); tries += 1) {
    if (tries > 2000) throw new Error('no notification was armed');
    await new Promise((resolve) => setTimeout(resolve, 1));
  }
}

// An agent for one test, destroyed after it; the library holds nothing open then.
function agentFor(t, options = FAST) {
  const agent = createAgent(options);
  t.after(() => {
    agent.destroy();
    assertNothingOpen(fake);
  });
  return agent;
}

module.exports = {
  fake,
  createAgent,
  createDispatcher,
  PAC,
  FAST,
  answerEntries,
  changeSettings,
  agentFor,
};
