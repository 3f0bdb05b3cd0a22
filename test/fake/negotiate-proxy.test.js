'use strict';

// requestThroughNegotiateProxy over the scriptable platform against a proxy whose answers the
// test scripts: which legs go out, on which connection, and what becomes of each answer.
const { describe, test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/promise-api');
const { startOrigins } = require('../helpers/squid-proxy');
const { startScriptedProxy, negotiateBytes } = require('../helpers/scripted-proxy');
const { INITIALIZE } = require('../helpers/negotiate');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const CONTINUE_NEEDED = 0x00090312;
const CHALLENGE = Buffer.from('the proxy challenge');
const FINAL = Buffer.from('the proxy final token');
const OPTIONS = { spn: 'HTTP/proxy.test' };

describe('requestThroughNegotiateProxy', () => {
  const state = {};
  before(async () => { state.origins = await startOrigins(); });
  after(() => state.origins.close());
  beforeEach(() => fake.resetFakes());

  const through = async (answer, targetUrl, options = OPTIONS) => {
    const proxy = await startScriptedProxy(answer);
    try {
      const result = await api.requestThroughNegotiateProxy(proxy.url, targetUrl, { ca: state.origins.ca, ...options });
      return { result, requests: proxy.requests };
    } finally {
      await proxy.close();
      assert.equal(fake.ledger().securityHandles, 0, 'the context outlived the request');
    }
  };
  const continued = () => fake.takeNegotiateCalls()
    .filter(({ operation }) => operation === 'ContinueSecurityContext').map(({ text }) => text.split('|')[1]);

  test('three legs on one connection: token, challenge, answer; plain and through CONNECT', async (t) => {
    for (const [label, targetUrl, body] of [
      ['plain HTTP', () => state.origins.httpUrl, 'answered by the proxy'],
      ['CONNECT', () => state.origins.httpsUrl, 'secure origin: GET /secure'],
    ]) {
      await t.test(label, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: 0, continueTokenLength: 30 });
        const { result, requests } = await through((request) => {
          const token = negotiateBytes(request.headers['proxy-authorization']);
          if (token.length === 40) {
            // A body longer than any one read, which a CONNECT answer leaves on the socket.
            return { status: 407, body: 'x'.repeat(100000), headers: {
              'proxy-authenticate': ['Basic realm="proxy"', `Negotiate ${CHALLENGE.toString('base64')}`] } };
          }
          return request.method === 'CONNECT' ? { tunnel: true } : { status: 200, body };
        }, targetUrl());
        assert.deepEqual([result.statusCode, result.body.toString(), result.done, result.mutual], [200, body, true, false]);
        assert.deepEqual(requests.map(({ connection }) => connection), [1, 1]);
        assert.deepEqual(requests.map(({ headers }) => negotiateBytes(headers['proxy-authorization']).length), [40, 30]);
        assert.deepEqual(continued(), [CHALLENGE.toString('latin1')]);
      });
    }
  });

  test('a final token on the 2xx is verified: mutual, or a rejection when the package refuses it', async (t) => {
    for (const header of ['proxy-authenticate', 'proxy-authentication-info']) {
      await t.test(`in ${header}`, async () => {
        fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: 0 });
        const { result } = await through(() => ({ status: 200, body: 'ok',
          headers: { [header]: `Negotiate ${FINAL.toString('base64')}` } }), state.origins.httpUrl);
        assert.deepEqual([result.statusCode, result.done, result.mutual], [200, true, true]);
        assert.deepEqual(continued(), [FINAL.toString('latin1')]);
      });
    }
    await t.test('refused', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueStatus: -2146893048 });
      await assert.rejects(through(() => ({ status: 200, body: 'ok',
        headers: { 'proxy-authenticate': `Negotiate ${FINAL.toString('base64')}` } }), state.origins.httpUrl),
      { message: `${INITIALIZE}-2146893048`, status: -2146893048 });
    });
    await t.test('a 2xx without one is accepted, unverified', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
      const { result } = await through(() => ({ status: 200, body: 'ok' }), state.origins.httpUrl);
      assert.deepEqual([result.statusCode, result.done, result.mutual], [200, false, false]);
      assert.deepEqual(continued(), []);
    });
  });

  test('answers the conversation cannot go on from', async (t) => {
    await t.test('a 407 without a challenge is returned as it came', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED });
      const { result, requests } = await through(() => ({ status: 407, body: 'denied',
        headers: { 'proxy-authenticate': 'Negotiate' } }), state.origins.httpUrl);
      assert.deepEqual([result.statusCode, result.body.toString(), result.done, result.mutual], [407, 'denied', false, false]);
      assert.equal(requests.length, 1);
    });
    await t.test('the proxy closes the connection after its challenge', async () => {
      fake.setNegotiateScript({ initializeStatus: CONTINUE_NEEDED, continueTokenLength: 30 });
      await assert.rejects(through(() => ({ status: 407, close: true,
        headers: { 'proxy-authenticate': `Negotiate ${CHALLENGE.toString('base64')}` } }), state.origins.httpUrl),
      { message: /^The proxy closed the connection during the Negotiate conversation$|socket hang up/ });
    });
    await t.test('the first leg fails: nothing is sent', async () => {
      fake.setNegotiateScript({ acquireStatus: -2146893042 });
      let asked = 0;
      await assert.rejects(through(() => { asked += 1; return { status: 200 }; }, state.origins.httpUrl),
        { status: -2146893042 });
      assert.equal(asked, 0);
    });
  });
});
