'use strict';

// The Windows library's Negotiate context under Wine, signed in through a local MIT realm (a
// ticket in the cache Wine's Kerberos reads), against the mutual authentication acceptor:
// its final token completes the context, and a tampered one is refused. The realm and the
// acceptor run on this side; node.exe runs the conversation.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startRealm, missingPrograms } = require('../helpers/kerberos-realm');
const { startAcceptor, missingGssapiBindings } = require('../helpers/gss-acceptor');
const { ROOT, toWindowsPath, createWinePrefix, runNodeInWine } = require('../../scripts/wine-env');

const FIXTURE = toWindowsPath(path.join(ROOT, 'test', 'fixtures', 'negotiate-conversation.js'));
const missing = missingPrograms();

describe('Kerberos mutual authentication through the Windows library under Wine', {
  skip:
    (missing.length && `Kerberos packages absent (${missing.join(', ')})`) ||
    missingGssapiBindings(),
}, () => {
  const state = {};
  before(async () => {
    state.realm = await startRealm();
    state.acceptor = await startAcceptor(state.realm);
    state.realm.kinit();
    state.wine = createWinePrefix();
  });
  after(async () => {
    state.wine?.close();
    await state.acceptor?.close();
    state.realm?.close();
  });

  const converse = async (extra) => {
    const request = { mode: 'direct', url: state.acceptor.url, spn: 'HTTP/localhost', ...extra };
    const { code, output } = await runNodeInWine({
      prefix: state.wine,
      args: [FIXTURE, JSON.stringify(request)],
      env: state.realm.env,
    });
    assert.equal(code, 0, output);
    return JSON.parse(output.trim().split('\n').pop());
  };

  test("the acceptor's final token completes the context; a flipped byte rejects", async (t) => {
    const started = Date.now();
    const answer = await converse({});
    t.diagnostic(
      `node.exe launch, first leg, request, final token of ${answer.finalTokenLength} bytes: ` +
        `${Date.now() - started} ms`,
    );
    assert.deepEqual(answer.body, {
      principal: `${state.realm.user}@${state.realm.realm}`,
      mutual: true,
    });
    assert.equal(answer.first.done, false);
    assert.deepEqual(answer.final, { token: '', done: true });

    const tampered = await converse({ tamper: -1 });
    assert.match(
      tampered.error ?? '',
      /^Error initializing security context -\d+$/,
      JSON.stringify(tampered),
    );
    assert.equal(typeof tampered.status, 'number');
  });
});
