'use strict';

// createNegotiateContext and spnForProxy over the scriptable platform: what reaches the package
// on each leg, every failure of every step, the refusals, the handles and the password's copies.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const addon = require('../helpers/addon');
const { createPromiseApi } = require('../../lib/create-promise-api');
const { ACQUIRE, INITIALIZE } = require('../helpers/negotiate');
const { internalFunctions } = require('../../lib/internal-functions');

const fake = addon.FakePlatform;
const api = createPromiseApi(addon);
const SPN = 'HTTP/proxy.example';
const CONTINUE_NEEDED = 0x00090312;
const COMPLETE_NEEDED = 0x00090313;
const CHALLENGE = Buffer.from('server challenge').toString('base64');

test.beforeEach(() => fake.resetFakes());
test.afterEach(() => fake.resetFakes());

const operations = () => fake.takeNegotiateCalls().map(({ operation }) => operation);

test('a conversation: leg one asks for mutual auth, later legs get the challenge', async () => {
  fake.setNegotiateScript({
    initializeStatus: CONTINUE_NEEDED,
    continueStatus: CONTINUE_NEEDED,
    continueTokenLength: 30,
  });
  const context = api.createNegotiateContext({ spn: SPN });
  assert.deepEqual(fake.takeNegotiateCalls(), [], 'creating the context did some work');

  const first = await context.step(null);
  assert.equal(Buffer.from(first.token, 'base64').length, 40);
  assert.equal(first.done, false);
  const calls = fake.takeNegotiateCalls();
  const initialize = calls.find((call) => call.operation === 'InitializeSecurityContext');
  // ISC_REQ_CONFIDENTIALITY | ISC_REQ_MUTUAL_AUTH
  assert.deepEqual([initialize.text, initialize.flags], [SPN, 0x12]);

  const second = await context.step(CHALLENGE);
  assert.deepEqual([Buffer.from(second.token, 'base64').length, second.done], [30, false]);
  const [leg] = fake
    .takeNegotiateCalls()
    .filter((call) => call.operation === 'ContinueSecurityContext');
  assert.deepEqual([leg.text, leg.flags], [`${SPN}|server challenge`, 0x12]);

  // A final leg that leaves no token completes the exchange.
  fake.setNegotiateScript({ continueStatus: 0, continueTokenLength: 0 });
  assert.deepEqual(await context.step(CHALLENGE), { token: '', done: true });
  assert.equal(
    fake.ledger().securityHandles,
    2,
    'the credentials and the context live until close',
  );
  await assert.rejects(context.step(CHALLENGE), {
    message: 'The Negotiate exchange is already complete',
  });
  context.close();
  assert.equal(fake.ledger().securityHandles, 0);
  await assert.rejects(context.step(CHALLENGE), { message: 'The Negotiate context is closed' });
  context.close(); // A second close is harmless.
});

test('the package: Negotiate unless NTLM is asked for; any other refused', async () => {
  const acquired = async (options) => {
    const context = api.createNegotiateContext({ spn: SPN, ...options });
    await context.step(null);
    context.close();
    return fake.takeNegotiateCalls().find((call) => call.operation === 'AcquireCredentialsHandle');
  };
  assert.equal((await acquired({})).text, 'Negotiate');
  assert.equal((await acquired({ package: 'Negotiate' })).text, 'Negotiate');
  const ntlm = await acquired({ package: 'NTLM', username: 'alice', password: 'pw' });
  assert.deepEqual([ntlm.text, ntlm.withIdentity], ['NTLM|alice||pw', true]);
  for (const name of ['ntlm', 'Kerberos', '', 1]) {
    assert.throws(() => api.createNegotiateContext({ spn: SPN, package: name }), {
      code: 'ERR_INVALID_ARG_VALUE',
      message: /options\.package/,
    });
  }
  // The native side holds to the same two names.
  const { negotiateContext } = internalFunctions(addon);
  for (const name of ['Kerberos', 1]) {
    assert.throws(() => negotiateContext({ spn: SPN, package: name }), { message: /package/ });
  }
});

test('each failure of each step rejects with its text and frees the handles at once', async (t) => {
  // [label, script of the first step, script of the second (none: the first fails), message]
  const CASES = [
    ['first: no credentials', { acquireStatus: -2146893042 }, null, `${ACQUIRE}-2146893042`],
    [
      'first: no token buffer',
      { allocationFails: true },
      null,
      'Could not allocate memory for return data',
    ],
    [
      'first: the context fails',
      { initializeStatus: -2146893053 },
      null,
      `${INITIALIZE}-2146893053`,
    ],
    [
      'first: completion fails',
      { initializeStatus: COMPLETE_NEEDED, completeStatus: -2146893052 },
      null,
      `${ACQUIRE}-2146893052`,
    ],
    [
      'first: the encoder fails',
      { encodeFails: true },
      null,
      'Error encoding the security token as Base64',
    ],
    [
      'first: an exception',
      { throwAt: 'acquire' },
      null,
      'Unknown exception trying to get negotiation token',
    ],
    [
      'later: the package refuses the challenge',
      {},
      { continueStatus: -2146893048 },
      `${INITIALIZE}-2146893048`,
    ],
    [
      'later: a token longer than the buffer',
      {},
      { continueTokenLength: 12001 },
      `${INITIALIZE}-2146893023`,
    ],
    [
      'later: no token buffer',
      {},
      { allocationFails: true },
      'Could not allocate memory for return data',
    ],
    [
      'later: completion fails',
      {},
      { continueStatus: COMPLETE_NEEDED, completeStatus: -2146893052 },
      `${ACQUIRE}-2146893052`,
    ],
    [
      'later: the encoder fails',
      {},
      { continueTokenLength: 20, encodeFails: true },
      'Error encoding the security token as Base64',
    ],
    [
      'later: an exception',
      {},
      { throwAt: 'continue' },
      'Unknown exception trying to get negotiation token',
    ],
  ];
  for (const [label, firstScript, laterScript, message] of CASES) {
    await t.test(label, async () => {
      fake.setNegotiateScript(firstScript);
      const context = api.createNegotiateContext({ spn: SPN, username: 'u', password: 'secret' });
      let failing = context.step(null);
      if (laterScript) {
        await failing;
        fake.setNegotiateScript(laterScript);
        failing = context.step(CHALLENGE);
      }
      const status = /(-\d+)$/.exec(message);
      await assert.rejects(failing, (error) => {
        assert.equal(error.message, message);
        assert.equal(error.status, status ? Number(status[1]) : undefined);
        return true;
      });
      assert.equal(fake.ledger().securityHandles, 0, 'a handle outlived the failed leg');
      fake.resetFakes();
      await assert.rejects(context.step(CHALLENGE), {
        message: 'The Negotiate context failed in an earlier step: create a new one',
      });
      assert.deepEqual(operations(), [], 'a step after the failure reached the package');
      context.close();
    });
  }
});

test('a step the context cannot take rejects without reaching the package', async (t) => {
  const context = api.createNegotiateContext({ spn: SPN });
  await t.test('a challenge on the first step', async () => {
    await assert.rejects(context.step(CHALLENGE), {
      message: /^The first step of a Negotiate context takes no challenge/,
    });
  });
  await t.test('challenges that are not Base64', async () => {
    for (const challenge of ['', 'not base64!', 'AAA', 'AAAA=', 'AA AA', 'AAAA\n']) {
      await assert.rejects(
        context.step(challenge),
        { message: /^The challenge is not Base64/ },
        JSON.stringify(challenge),
      );
    }
    for (const challenge of [42, {}, Buffer.from('x')]) {
      await assert.rejects(context.step(challenge), { code: 'ERR_INVALID_ARG_TYPE' });
    }
  });
  assert.deepEqual(operations(), []);
  await context.step(null); // None of those used up the first step.
  await t.test('no challenge on a later step', async () => {
    await assert.rejects(context.step(null), {
      message: /^This step needs the server's challenge/,
    });
    await assert.rejects(context.step(undefined), {
      message: /^This step needs the server's challenge/,
    });
  });
  assert.equal((await context.step(CHALLENGE)).done, true);
  context.close();
  await t.test('bad options throw before anything is made', () => {
    assert.throws(() => api.createNegotiateContext(), { code: 'ERR_INVALID_ARG_TYPE' });
    assert.throws(() => api.createNegotiateContext({ spn: 1 }), { code: 'ERR_INVALID_ARG_TYPE' });
    assert.throws(() => api.createNegotiateContext({ spn: SPN, password: null }), {
      code: 'ERR_INVALID_ARG_TYPE',
    });
  });
});

test('a challenge of any length reaches the package, unless it is not Base64', async () => {
  const long = 'A'.repeat(16 * 1024 * 1024);
  const context = api.createNegotiateContext({ spn: SPN });
  await context.step(null);
  await assert.rejects(context.step(`${long}%%%%`), { message: /^The challenge is not Base64/ });
  fake.takeNegotiateCalls();
  fake.setNegotiateScript({ continueStatus: -2146893048 });
  await assert.rejects(context.step(long), { message: `${INITIALIZE}-2146893048` });
  const [leg] = fake
    .takeNegotiateCalls()
    .filter((call) => call.operation === 'ContinueSecurityContext');
  assert.equal(leg.text, `${SPN}|${'\0'.repeat(12 * 1024 * 1024)}`);
  context.close();
});

test('steps do not queue: one during another rejects; close waits for the first', async () => {
  const context = api.createNegotiateContext({ spn: SPN });
  fake.holdNegotiateWork();
  const running = context.step(null);
  await assert.rejects(context.step(null), {
    message: /^A step of this Negotiate context is still running/,
  });
  // Closed once the step is inside the package.
  while (!operations().includes('AcquireCredentialsHandle'))
    await new Promise((resolve) => setTimeout(resolve, 5));
  context.close();
  assert.equal(fake.ledger().securityHandles, 0);
  fake.releaseNegotiateWork();
  // The running step ends as the package let it, then gives its handles up.
  assert.equal((await running).done, false);
  assert.equal(fake.ledger().securityHandles, 0);
  await assert.rejects(context.step(CHALLENGE), { message: 'The Negotiate context is closed' });

  // Closed before its pool thread began: the step never reaches the package.
  const early = api.createNegotiateContext({ spn: SPN });
  fake.holdNegotiateWork();
  const queued = early.step(null);
  early.close();
  fake.releaseNegotiateWork();
  const outcome = await queued.then(
    ({ done }) => `resolved, done ${done}`,
    (error) => error.message,
  );
  // Which of the two depends on whether the pool thread had started; either way nothing leaks.
  assert.match(outcome, /^(resolved, done false|The Negotiate context is closed)$/);
  assert.equal(fake.ledger().securityHandles, 0);
});

test("password wiped with the descriptor, the context's copy once credentials exist", async (t) => {
  const password = "p\u00e4ssw\u00f6rd of some length, beyond the string's own room";
  const bytes = Buffer.byteLength(password);
  const ofPassword = () => fake.takeSecretWipes().filter((wipe) => wipe.bytes === bytes);
  await t.test('stepped', async () => {
    fake.holdNegotiateWork();
    const context = api.createNegotiateContext({ spn: SPN, username: 'u', password, domain: 'D' });
    const descriptor = ofPassword();
    assert.ok(
      descriptor.length > 0 && descriptor.every(({ zeroed }) => zeroed),
      'the descriptor copy',
    );
    const first = context.step(null);
    assert.deepEqual(ofPassword(), [], 'wiped before the package had it');
    fake.releaseNegotiateWork();
    await first;
    const acquire = fake
      .takeNegotiateCalls()
      .find((call) => call.operation === 'AcquireCredentialsHandle');
    assert.deepEqual(ofPassword(), [{ address: acquire.passwordAddress, bytes, zeroed: true }]);
    context.close();
  });
  await t.test('closed before any step', () => {
    const context = api.createNegotiateContext({ spn: SPN, username: 'u', password });
    ofPassword();
    context.close();
    assert.deepEqual(
      ofPassword().map(({ zeroed }) => zeroed),
      [true],
    );
  });
});

test('a context dropped without close is released when collected, even in mid-step', () => {
  const run = spawnSync(
    process.execPath,
    ['--expose-gc', path.join(__dirname, '..', 'fixtures', 'negotiate-context-gc.js')],
    { encoding: 'utf8', timeout: 20000, env: { ...process.env } },
  );
  assert.equal(run.signal, null, run.stderr);
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(JSON.parse(run.stdout), {
    beforeCollection: 2,
    afterStep: 0,
    heldStep: true,
    afterHeldStep: 0,
  });
});

test('a step that cannot be queued rejects and leaves the context where it was', async () => {
  const context = api.createNegotiateContext({ spn: SPN });
  fake.setNegotiateScript({ queueFails: true });
  await assert.rejects(
    context.step(null),
    (error) => error.message === 'Error creating worker thread' && !('status' in error),
  );
  fake.setNegotiateScript({});
  assert.equal((await context.step(null)).done, false);
  context.close();
});

test('a worker ended while its steps wait: they finish, free all, touch nothing', async (t) => {
  for (const how of ['terminate', 'exit']) {
    await t.test(how, () => {
      const run = spawnSync(
        process.execPath,
        [path.join(__dirname, '..', 'fixtures', 'negotiate-worker.js'), 'contexts', how],
        { encoding: 'utf8', timeout: 20000 },
      );
      assert.equal(run.signal, null, run.stderr);
      assert.equal(run.status, 0, run.stderr);
      assert.deepEqual(JSON.parse(run.stdout), { settled: 0, open: 0 });
    });
  }
});

test('spnForProxy: the canonical name, lower-cased; IP literals, opt-outs untouched', async (t) => {
  // Each subtest starts from a reset fake.
  const scriptResolver = () => {
    fake.setCanonicalName('proxy.example', { name: 'Gateway.Corp.Example' });
    fake.setCanonicalName('gone.example', { status: -2 });
  };
  // [input, options, answer, hosts looked up]
  const CASES = [
    ['http://Proxy.Example:3128/', undefined, 'HTTP/gateway.corp.example', ['proxy.example']],
    ['proxy.example:3128', undefined, 'HTTP/gateway.corp.example', ['proxy.example']],
    [new URL('https://proxy.example'), undefined, 'HTTP/gateway.corp.example', ['proxy.example']],
    ['proxy.example', { canonicalize: false }, 'HTTP/proxy.example', []],
    ['10.1.2.3:8080', undefined, 'HTTP/10.1.2.3', []],
    ['http://[::1]:3128', undefined, 'HTTP/::1', []],
    ['[fe80::1]', undefined, 'HTTP/fe80::1', []],
  ];
  for (const [input, options, answer, hosts] of CASES) {
    await t.test(String(input), async () => {
      scriptResolver();
      assert.equal(await api.spnForProxy(input, options), answer);
      assert.deepEqual(fake.takeLookedUpHosts(), hosts);
    });
  }
  await t.test("a failed lookup rejects with the resolver's code", async () => {
    scriptResolver();
    await assert.rejects(api.spnForProxy('gone.example'), {
      message: 'Error looking up the canonical name of gone.example -2',
      status: -2,
    });
  });
  await t.test('bad arguments', async () => {
    await assert.rejects(api.spnForProxy(42), { code: 'ERR_INVALID_ARG_TYPE' });
    await assert.rejects(api.spnForProxy('p', { canonicalize: 'no' }), {
      code: 'ERR_INVALID_ARG_TYPE',
    });
    await assert.rejects(api.spnForProxy('http://'), { code: 'ERR_INVALID_URL' });
  });
});
