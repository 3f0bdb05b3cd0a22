'use strict';

// When the agent reads the system's trusted roots: once, at its first TLS, never for a request
// that needs none; a store that cannot be read leaves Node's roots and `ca`; Node's roots are
// those its own TLS trusts, NODE_EXTRA_CA_CERTS's among them.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { agentOver } = require('../../lib/agent/create-agent');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { startOrigins } = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);

let origins;
test.before(async () => {
  origins = await startOrigins();
});
test.after(() => origins.close());
test.beforeEach(() => fake.resetFakes());
const made = [];
test.afterEach(() => {
  for (const agent of made.splice(0)) agent.destroy();
  assertNothingOpen(fake);
});

// An agent over an API whose systemCertificates is `read`, and the calls it was given.
function agentReading(read, options) {
  const calls = [];
  const systemCertificates = (stores) => {
    calls.push(stores);
    return read(stores);
  };
  const agent = agentOver({ ...api, systemCertificates })(options);
  made.push(agent);
  return { agent, calls };
}

test('read once, at the first TLS: the origin trusted by the system store alone', async () => {
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  const { agent, calls } = agentReading(() => held.then(() => [origins.ca]));
  // An http: request does not wait for a store that has not answered.
  assert.equal((await send(origins.httpUrl, { agent })).statusCode, 200);
  assert.equal(calls.length, 0);
  const secure = send(origins.httpsUrl, { agent });
  const again = send(`${origins.httpsUrl}?again`, { agent });
  release();
  assert.equal((await secure).statusCode, 200);
  assert.equal((await again).statusCode, 200);
  assert.deepEqual(calls, [['root']]);
  const { agent: without, calls: none } = agentReading(async () => [origins.ca], {
    systemCertificates: false,
  });
  await assert.rejects(send(origins.httpsUrl, { agent: without }), {
    code: 'DEPTH_ZERO_SELF_SIGNED_CERT',
  });
  assert.equal(none.length, 0);
});

test('a store that cannot be read: Node roots and ca', async () => {
  const failing = async () => {
    throw new Error('no store');
  };
  const { agent } = agentReading(failing, { ca: origins.ca });
  assert.equal((await send(origins.httpsUrl, { agent })).statusCode, 200);
  const { agent: bare } = agentReading(failing);
  await assert.rejects(send(origins.httpsUrl, { agent: bare }), {
    code: 'DEPTH_ZERO_SELF_SIGNED_CERT',
  });
});

test("NODE_EXTRA_CA_CERTS's roots stay trusted beside the system's", async () => {
  const { execFile } = require('node:child_process');
  const path = require('node:path');
  const fixture = path.join(__dirname, '..', 'fixtures', 'agent-extra-roots.js');
  const run = (env) =>
    new Promise((resolve, reject) => {
      execFile(
        process.execPath,
        [fixture, origins.httpsUrl],
        { env: { ...process.env, ...env }, timeout: 10_000 },
        (error, out, err) => (error ? reject(new Error(`${error.message}: ${err}`)) : resolve(out)),
      );
    });
  assert.equal(JSON.parse(await run({ NODE_EXTRA_CA_CERTS: origins.caFile })), 200);
  assert.equal(JSON.parse(await run({ NODE_EXTRA_CA_CERTS: '' })), 'DEPTH_ZERO_SELF_SIGNED_CERT');
});
