'use strict';

// On every library: spnForProxy with the machine's own resolver, and the refusals a context
// gives whatever its platform.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');
const { createPromiseApi } = require('../lib/create-promise-api');

const api = createPromiseApi(addon);

test('spnForProxy: localhost through the resolver, IP literals as written', async () => {
  // [input, answer]
  const CASES = [
    ['http://localhost:3128/', 'HTTP/localhost'],
    ['LOCALHOST', 'HTTP/localhost'],
    ['127.0.0.1:3128', 'HTTP/127.0.0.1'],
    ['http://[::1]:3128', 'HTTP/::1'],
  ];
  for (const [input, answer] of CASES) assert.equal(await api.spnForProxy(input), answer, input);
  // The fake resolver knows every name unless told otherwise.
  addon.FakePlatform?.setCanonicalName('no-such-host.invalid', { status: -2 });
  await assert.rejects(api.spnForProxy('no-such-host.invalid'), (error) => {
    assert.match(
      error.message,
      /^Error looking up the canonical name of no-such-host\.invalid (-?\d+)$/,
    );
    assert.equal(error.status, Number(error.message.split(' ').pop()));
    return true;
  });
});

test('a context refuses a closed conversation and text that is not Base64', async () => {
  const context = api.createNegotiateContext({ spn: 'HTTP/localhost' });
  await assert.rejects(context.step('%%%'), {
    message: /^The challenge is not Base64/,
    code: 'ERR_PROXY_RESOLVER_INVALID_CHALLENGE',
  });
  context.close();
  await assert.rejects(context.step(null), {
    message: 'The Negotiate context is closed',
    code: 'ERR_PROXY_RESOLVER_PLATFORM',
  });
});

test('a text holding a NUL is refused before anything is made, by each function', async () => {
  addon.FakePlatform?.takeNegotiateCalls();
  // Nothing listens on port 9 of the loopback address: a refusal after connecting would say so.
  const CALLS = [
    ['createNegotiateContext', async (options) => api.createNegotiateContext(options).close()],
    ['negotiateToken', (options) => api.negotiateToken(options)],
    [
      'requestThroughNegotiateProxy',
      (options) =>
        api.requestThroughNegotiateProxy('http://127.0.0.1:9', 'http://h.example/', options),
    ],
  ];
  for (const field of ['spn', 'username', 'password', 'domain']) {
    const options = { spn: 'HTTP/localhost', username: 'u', [field]: 'correct horse\0garbage' };
    for (const [name, call] of CALLS) {
      await assert.rejects(
        call(options),
        (error) => {
          assert.deepEqual(
            [error.name, error.code, error.message],
            [
              'TypeError',
              'ERR_INVALID_ARG_VALUE',
              `The property 'options.${field}' must be a string without null bytes`,
            ],
          );
          return true;
        },
        `${name}, ${field}`,
      );
    }
  }
  if (addon.FakePlatform) assert.deepEqual(addon.FakePlatform.takeNegotiateCalls(), []);
});
