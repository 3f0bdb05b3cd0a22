'use strict';

// GenerateNegotiateToken over the scriptable platform: every outcome of the token generation,
// as JavaScript sees it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const addon = require('../helpers/addon');
const { assertNothingOpen } = require('../helpers/fake-platform');
const { ACQUIRE, INITIALIZE, requestToken, tokenBytes } = require('../helpers/negotiate');

const fake = addon.FakePlatform;
const SPN = { spn: 'HTTP/proxy.example.com' };

test.beforeEach(() => fake.resetFakes());
test.afterEach(() => {
  fake.resetFakes();
  assertNothingOpen(fake, 'a credentials handle or context was not released');
});

test('a first leg: the token on one line, more from the status', async (t) => {
  const CASES = [
    ['SEC_I_CONTINUE_NEEDED', { initializeStatus: 0x00090312 }, true],
    ['SEC_E_OK', { initializeStatus: 0 }, false],
    ['SEC_I_COMPLETE_AND_CONTINUE, completed', { initializeStatus: 0x00090314 }, true],
    ['a token of 12000 bytes, the most the buffer holds', { tokenLength: 12000 }, true],
  ];
  for (const [label, script, more] of CASES) {
    await t.test(label, async () => {
      fake.setNegotiateScript(script);
      const { result, calls } = await requestToken(addon, SPN);
      assert.equal(calls, 1);
      assert.deepEqual(Object.keys(result), ['data', 'error', 'more']);
      assert.equal(result.error, '');
      assert.equal(result.more, more);
      const bytes = tokenBytes(result.data);
      assert.equal(bytes.length, script.tokenLength ?? 40);
      assert.equal(bytes.subarray(0, 7).toString('latin1'), 'NTLMSSP');
    });
  }
});

test('each failure reaches the callback as its error text', async (t) => {
  const CASES = [
    ['the work cannot be queued', { queueFails: true }, 'Error creating worker thread'],
    ['no credentials', { acquireStatus: -2146893042 }, `${ACQUIRE}-2146893042\n`],
    ['no token buffer', { allocationFails: true }, 'Could not allocate memory for return data'],
    ['the context fails', { initializeStatus: -2146893053 }, `${INITIALIZE}-2146893053\n`],
    ['a token longer than 12000 bytes', { tokenLength: 12001 }, `${INITIALIZE}-2146893023\n`],
    [
      'completion fails',
      { initializeStatus: 0x00090313, completeStatus: -2146893052 },
      `${ACQUIRE}-2146893052\n`,
    ],
    ['the encoder fails', { encodeFails: true }, 'Error encoding the security token as Base64'],
    [
      'an exception',
      { throwAt: 'initialize' },
      'Unknown exception trying to get negotiation token',
    ],
  ];
  for (const [label, script, error] of CASES) {
    await t.test(label, async () => {
      fake.setNegotiateScript(script);
      const { result, calls } = await requestToken(addon, SPN);
      assert.equal(calls, 1);
      assert.deepEqual(result, { data: '', error, more: false });
    });
  }
});

test('a queueing failure still calls back later, not inside the call', async () => {
  fake.setNegotiateScript({ queueFails: true });
  let during = true;
  let calledDuring = false;
  const done = new Promise((resolve) => {
    addon.GenerateNegotiateToken(SPN, (result) => {
      calledDuring = during;
      resolve(result);
    });
  });
  during = false;
  assert.equal((await done).error, 'Error creating worker thread');
  assert.equal(calledDuring, false);
});

test('the descriptor reaches the package as UTF-8, an identity only with a username', async (t) => {
  const CASES = [
    [
      'signed-in user',
      { spn: 'HTTP/p', password: 'ignored', domain: 'IGNORED' },
      false,
      'Negotiate',
    ],
    [
      'explicit, non-ASCII',
      { spn: 'HTTP/p', username: 'j\u00fcrgen', password: 'p\u00e4ss\u20ac', domain: 'D\u00e9' },
      true,
      'Negotiate|j\u00fcrgen|D\u00e9|p\u00e4ss\u20ac',
    ],
  ];
  for (const [label, descriptor, withIdentity, text] of CASES) {
    await t.test(label, async () => {
      await requestToken(addon, descriptor);
      const calls = fake.takeNegotiateCalls();
      const acquire = calls.find((call) => call.operation === 'AcquireCredentialsHandle');
      assert.equal(acquire.withIdentity, withIdentity);
      assert.equal(acquire.text, text);
      const initialize = calls.find((call) => call.operation === 'InitializeSecurityContext');
      assert.equal(initialize.text, descriptor.spn);
    });
  }
});

// Texts are read into a room of fixed size first: one whose last character would not fit whole
// must still arrive entire, at every length around the room and for every UTF-8 character size.
test('descriptor texts of any length and characters of every size arrive whole', async () => {
  for (const character of ['a', '\u00e9', '\u20ac', '\u{1F600}']) {
    for (let length = 0; length <= 600; length += 1) {
      const text = 'x'.repeat(length) + character;
      const descriptor = { spn: text, username: text, password: 'pw', domain: text };
      await new Promise((resolve) => addon.GenerateNegotiateToken(descriptor, resolve));
      const calls = fake.takeNegotiateCalls();
      const acquire = calls.find((call) => call.operation === 'AcquireCredentialsHandle');
      const initialize = calls.find((call) => call.operation === 'InitializeSecurityContext');
      if (acquire.text !== `Negotiate|${text}|${text}|pw` || initialize.text !== text) {
        assert.fail(`${length} + ${character}: ${acquire.text.length}, ${initialize.text.length}`);
      }
    }
  }
});

test('a getter that makes a token request of its own: each request keeps its texts', async () => {
  let inner;
  const outer = {
    spn: 'HTTP/outer',
    username: 'outer-user',
    get password() {
      inner = requestToken(addon, {
        spn: 'HTTP/inner',
        username: 'inner-user',
        password: 'inner-pass',
        domain: 'IN',
      });
      return 'outer-pass';
    },
    domain: 'OUT',
  };
  const results = await Promise.all([requestToken(addon, outer), inner]);
  assert.deepEqual(
    results.map(({ result, calls: count }) => [result.error, count]),
    [
      ['', 1],
      ['', 1],
    ],
  );
  const calls = fake.takeNegotiateCalls();
  const texts = (operation) =>
    calls
      .filter((call) => call.operation === operation)
      .map((call) => call.text)
      .sort();
  assert.deepEqual(texts('AcquireCredentialsHandle'), [
    'Negotiate|inner-user|IN|inner-pass',
    'Negotiate|outer-user|OUT|outer-pass',
  ]);
  assert.deepEqual(texts('InitializeSecurityContext'), ['HTTP/inner', 'HTTP/outer']);
});

test('every copy of the password is zeroed before its memory is given back', async (t) => {
  // Long passwords are tried here only: under Wine they fail or crash inside the package itself.
  const CASES = [
    ['short enough to sit inside the string', 'p\u00e4ss'],
    ['5,000 characters', 'p\u00e4\u20ac\u{1F511}'.repeat(1000)],
    ['1,000,000 characters', 's'.repeat(1000000)],
  ];
  for (const [label, password] of CASES) {
    await t.test(label, async () => {
      const bytes = Buffer.byteLength(password);
      const ofPassword = (wipes) => wipes.filter((wipe) => wipe.bytes === bytes);
      fake.holdNegotiateWork();
      const answered = requestToken(addon, { spn: 'HTTP/p', username: 'u', password, domain: 'D' });
      // The request waits inside the package, so the copies gone yet are the descriptor's.
      const descriptor = ofPassword(fake.takeSecretWipes());
      assert.notEqual(descriptor.length, 0, 'the descriptor was not wiped');
      assert.ok(descriptor.every(({ zeroed }) => zeroed));
      fake.releaseNegotiateWork();
      assert.equal((await answered).result.error, '');
      // The request's copy is the one the package was given.
      const acquire = fake
        .takeNegotiateCalls()
        .find((call) => call.operation === 'AcquireCredentialsHandle');
      assert.deepEqual(ofPassword(fake.takeSecretWipes()), [
        { address: acquire.passwordAddress, bytes, zeroed: true },
      ]);
    });
  }
});

test('a throwing getter queues no work at all', () => {
  const descriptor = { spn: 'HTTP/p', username: 'alice' };
  Object.defineProperty(descriptor, 'password', {
    get() {
      throw new Error('no password');
    },
  });
  assert.throws(() => addon.GenerateNegotiateToken(descriptor, () => {}), {
    message: 'no password',
  });
  assert.deepEqual(fake.takeNegotiateCalls(), []);
});

test('a worker ended while its requests wait: they finish later without touching it', async (t) => {
  for (const how of ['terminate', 'exit']) {
    await t.test(how, () => {
      // The bound only catches a hang; a crash shows as a signal or a non-zero status.
      const run = spawnSync(
        process.execPath,
        [path.join(__dirname, '..', 'fixtures', 'negotiate-worker.js'), 'tokens', how],
        { encoding: 'utf8', timeout: 10000 },
      );
      assert.equal(run.signal, null, run.stderr);
      assert.equal(run.status, 0, run.stderr);
      assert.deepEqual(JSON.parse(run.stdout), { answered: 0 });
    });
  }
});
