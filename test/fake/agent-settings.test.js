'use strict';

// What the settings decide beyond each URL's entries: loopback targets go direct unless the
// bypass list says <-loopback>, and after a change the agent keeps no socket through a proxy it
// reached under the old settings, while a request in flight on one finishes.
const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { startScriptedProxy } = require('../helpers/scripted-proxy');
const { startOrigins, certificateFor } = require('../helpers/squid-proxy');
const { send } = require('../helpers/agent-requests');
const {
  fake,
  createAgent,
  createDispatcher,
  PAC,
  changeSettings,
} = require('../helpers/fake-agents');

// A proxy that says who it is in what it answers itself, and tunnels CONNECTs.
const namedProxy = (name) =>
  startScriptedProxy((request) =>
    request.method === 'CONNECT'
      ? { tunnel: true }
      : { status: 200, body: `${name} proxied ${request.target}` },
  );

let origins;
let first;
let second;

test.before(async () => {
  origins = await startOrigins();
  first = await namedProxy('first');
  second = await namedProxy('second');
});
test.after(() => Promise.all([origins, first, second].map((peer) => peer.close())));
test.beforeEach(() => fake.resetFakes());

function agentFor(t) {
  const agent = createAgent({ timeouts: { connect: 2000, proxyAnswer: 2000 } });
  t.after(() => {
    agent.destroy();
    assertNothingOpen(fake);
  });
  return agent;
}

test('manual settings: loopback direct, through the proxy with <-loopback>', async (t) => {
  const agent = agentFor(t);
  const proxy = `127.0.0.1:${first.port}`;
  const localhost = origins.httpUrl.replace('127.0.0.1', 'localhost');
  const CASES = [
    [{ proxy }, origins.httpUrl, 'plain origin: GET /plain'],
    [{ proxy }, localhost, 'plain origin: GET /plain'],
    [{ proxy, proxyBypass: '<-loopback>' }, origins.httpUrl, `first proxied ${origins.httpUrl}`],
    [{ proxy, proxyBypass: '<-loopback>' }, localhost, `first proxied ${localhost}`],
  ];
  for (const [config, url, body] of CASES) {
    fake.setWinHttpScript({ config });
    // Each case its own URL, so that no route is kept from the one before.
    const answer = await send(`${url}?${encodeURIComponent(JSON.stringify(config))}`, { agent });
    assert.equal(answer.body.replace(/\?.*/, ''), body, `${JSON.stringify(config)} ${url}`);
  }
});

test('after a change: idle sockets to the old proxy close, a busy one finishes', async (t) => {
  // An origin that answers when the test lets it, to hold a tunnel busy across the change.
  const certificate = certificateFor(['IP:127.0.0.1']);
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  const slow = https.createServer(certificate, async (request, response) => {
    await released;
    response.end('slow origin');
  });
  await new Promise((resolve) => slow.listen(0, '127.0.0.1', resolve));
  t.after(() => {
    release();
    slow.closeAllConnections();
    return new Promise((resolve) => slow.close(resolve));
  });

  const agent = agentFor(t);
  const before = first.connections();
  fake.setWinHttpScript({
    config: { autoConfigUrl: PAC },
    structured: [`PROXY 127.0.0.1:${first.port}`],
  });
  assert.match((await send(origins.httpUrl, { agent })).body, /^first proxied/);
  assert.equal((await send(origins.httpsUrl, { agent, ca: origins.ca })).statusCode, 200);
  const busy = send(`https://127.0.0.1:${slow.address().port}/`, { agent, ca: certificate.cert });
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal(first.connections(), before + 3);

  fake.setWinHttpScript({
    config: { autoConfigUrl: PAC },
    structured: [`PROXY 127.0.0.1:${second.port}`],
  });
  await changeSettings();
  for (let tries = 0; ; tries += 1) {
    const { body } = await send(`${origins.httpUrl}?after-${tries}`, { agent });
    if (body.startsWith('second')) break;
    assert.ok(tries < 100, 'the new settings were never followed');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  release();
  assert.equal((await busy).body, 'slow origin');
  const closed = await Promise.race([
    first.idle().then(() => true),
    new Promise((resolve) => setTimeout(resolve, 3000, false)),
  ]);
  assert.ok(closed, 'a socket to the proxy the settings no longer name stayed open');
});

test('the dispatcher after a change: its idle connections to the old proxy close', async (t) => {
  const dispatcher = createDispatcher({ timeouts: { connect: 2000, proxyAnswer: 2000 } });
  t.after(async () => {
    await dispatcher.destroy();
    assertNothingOpen(fake);
  });
  const through = (proxy) =>
    fake.setWinHttpScript({
      config: { autoConfigUrl: PAC },
      structured: [`PROXY 127.0.0.1:${proxy.port}`],
    });
  through(first);
  const before = await fetch(origins.httpUrl, { dispatcher });
  assert.match(await before.text(), /^first proxied/);
  through(second);
  await changeSettings();
  for (let tries = 0; ; tries += 1) {
    const answer = await fetch(`${origins.httpUrl}?after-${tries}`, { dispatcher });
    if ((await answer.text()).startsWith('second')) break;
    assert.ok(tries < 100, 'the new settings were never followed');
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  const closed = await Promise.race([
    first.idle().then(() => true),
    new Promise((resolve) => setTimeout(resolve, 3000, false)),
  ]);
  assert.ok(closed, 'a connection to the proxy the settings no longer name stayed open');
});
