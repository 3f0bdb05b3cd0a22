'use strict';

// The Negotiate context and the proxy helper over SSPI with explicit credentials (in Wine:
// NTLM through winbind's ntlm_auth), against the server's side of NTLM in test/helpers/ntlm.js:
// leg one's type 1, a type 2 made here, leg two's type 3 checked against the known password.
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const ntlm = require('../helpers/ntlm');
const { windowsOnly } = require('../helpers/windows-registry');
const { startScriptedProxy, negotiateBytes } = require('../helpers/scripted-proxy');
const { createPromiseApi } = require('../../lib/create-promise-api');

// Short passwords: Wine's NTLM fails on long ones.
const USER = 'alice';
const DOMAIN = 'EXAMPLE';
const PASSWORD = 'S3cret';
const SPN = 'HTTP/proxy.example.com';

describe('NTLM through a Negotiate context', { skip: windowsOnly }, () => {
  const api = () => createPromiseApi(require('../helpers/addon'));

  test("type 1, the server's type 2, a type 3 proving the password; then it is done", async (t) => {
    const context = api().createNegotiateContext({
      spn: SPN,
      username: USER,
      password: PASSWORD,
      domain: DOMAIN,
    });
    try {
      const started = Date.now();
      const first = await context.step(null);
      const legOne = Date.now() - started;
      assert.equal(first.done, false);
      const challenge = ntlm.makeChallenge(Buffer.from(first.token, 'base64'), {
        computer: 'PROXY01',
      });
      const second = await context.step(challenge.message.toString('base64'));
      t.diagnostic(`leg one ${legOne} ms, leg two ${Date.now() - started - legOne} ms`);
      assert.equal(second.done, true);
      const type3 = Buffer.from(second.token, 'base64');
      const checked = ntlm.verifyAuthenticate(type3, {
        serverChallenge: challenge.serverChallenge,
        password: PASSWORD,
      });
      assert.deepEqual(
        [checked.valid, checked.reason, checked.user, checked.domain],
        [true, '', USER, DOMAIN],
      );
      assert.equal(
        ntlm.verifyAuthenticate(type3, {
          serverChallenge: challenge.serverChallenge,
          password: `${PASSWORD}x`,
        }).valid,
        false,
      );
      await assert.rejects(context.step(challenge.message.toString('base64')), {
        message: 'The Negotiate exchange is already complete',
      });
    } finally {
      context.close();
    }
  });

  test('the proxy helper: both legs on a connection, 200 for the password, 407 else', async (t) => {
    for (const [label, proxyPassword, status] of [
      ['right password', PASSWORD, 200],
      ['wrong password', 'other', 407],
    ]) {
      const challenges = new Map();
      const proxy = await startScriptedProxy((request) => {
        const token = negotiateBytes(request.headers['proxy-authorization']);
        if (token && token.readUInt32LE(8) === 1) {
          const challenge = ntlm.makeChallenge(token);
          challenges.set(request.connection, challenge.serverChallenge);
          return {
            status: 407,
            body: 'challenge',
            headers: { 'proxy-authenticate': `Negotiate ${challenge.message.toString('base64')}` },
          };
        }
        const serverChallenge = challenges.get(request.connection);
        if (
          token &&
          serverChallenge &&
          ntlm.verifyAuthenticate(token, { serverChallenge, password: proxyPassword }).valid
        ) {
          return { status: 200, body: `through as ${ntlm.parseAuthenticate(token).user}` };
        }
        return { status: 407, body: 'denied', headers: { 'proxy-authenticate': 'Negotiate' } };
      });
      try {
        const started = Date.now();
        const answer = await api().requestThroughNegotiateProxy(
          proxy.url,
          'http://origin.example/',
          { spn: SPN, username: USER, password: PASSWORD, domain: DOMAIN },
        );
        t.diagnostic(
          `${label}: ${answer.statusCode} after ${proxy.requests.length} requests ` +
            `in ${Date.now() - started} ms`,
        );
        assert.equal(answer.statusCode, status, label);
        assert.deepEqual(
          proxy.requests.map(({ connection }) => connection),
          [1, 1],
          label,
        );
        assert.deepEqual([answer.done, answer.mutual], [true, false], label);
        if (status === 200) assert.equal(answer.body.toString(), `through as ${USER}`);
      } finally {
        await proxy.close();
      }
    }
  });
});
