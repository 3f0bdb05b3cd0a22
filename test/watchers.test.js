'use strict';

// Watchers of the proxy settings on every library: what they refuse, and how long they keep the
// process alive. What they hear is tested per library, where a change can be made.
const test = require('node:test');
const assert = require('node:assert/strict');
const addon = require('./helpers/addon');
const { createPromiseApi } = require('../lib/create-promise-api');
const { runChild } = require('./helpers/listener');

const { watchProxySettings } = createPromiseApi(addon);
const fixture = 'watchers-child.js';

test('wrong arguments throw a coded TypeError at once', async (t) => {
  const onChange = () => {};
  // [label, arguments, message]
  const CASES = [
    ['no callback', [], 'The "onChange" argument must be of type function. Received undefined'],
    [
      'a number for the callback',
      [42],
      'The "onChange" argument must be of type function. Received type number (42)',
    ],
    [
      'options that are a string',
      [onChange, 'x'],
      'The "options" argument must be of type object. Received type string (\'x\')',
    ],
    [
      'null options',
      [onChange, null],
      'The "options" argument must be of type object. Received null',
    ],
    [
      'an onError that is no function',
      [onChange, { onError: 1 }],
      'The "options.onError" property must be of type function. Received type number (1)',
    ],
  ];
  for (const [label, args, message] of CASES) {
    await t.test(label, () => {
      assert.throws(() => watchProxySettings(...args), {
        name: 'TypeError',
        code: 'ERR_INVALID_ARG_TYPE',
        message,
      });
    });
  }
});

test('an open watcher keeps the process alive; closed ones keep nothing alive', async (t) => {
  for (const scenario of ['stays-alive', 'referenced-again-stays']) {
    await t.test(scenario, async () => {
      const run = await runChild(scenario, { fixture, ms: 1500 });
      assert.equal(run.timedOut, true, `exited with ${run.code}: ${run.stderr}`);
      assert.deepEqual(run.lines, ['watching']);
    });
  }
  for (const scenario of ['closed-exits', 'exit-while-watching', 'unreferenced-exits']) {
    await t.test(scenario, async () => {
      const run = await runChild(scenario, { fixture });
      assert.equal(run.timedOut, false, 'the child did not exit by itself');
      assert.equal(run.code, 0, run.stderr);
    });
  }
});

test('a failure of the listener carries the status its text ends in, and its name', async (t) => {
  // A library whose listener reports one text: the texts as the watch threads write them, the
  // status glued to the words or after a space.
  const reporting = (text) => ({
    [Symbol('proxy-resolver.native')]: {
      subscribeToProxySettings: (deliver) => setImmediate(deliver, text),
      unsubscribeFromProxySettings: () => {},
    },
  });
  // [text, status, statusName]
  const CASES = [
    ['Error in RegOpenKeyEx2', 2, 'ERROR_FILE_NOT_FOUND'],
    ['Error in RegNotifyChangeKeyValue87', 87, 'ERROR_INVALID_PARAMETER'],
    ['Error in RegOpenKeyEx-5', -5, undefined],
    ['Error in accessing control event6', 6, 'ERROR_INVALID_HANDLE'],
    ['Error in WaitForMultipleObject 1234', 1234, undefined],
    ['Error in CloseHandle', undefined, undefined],
  ];
  for (const [text, status, statusName] of CASES) {
    await t.test(text, async () => {
      const watch = createPromiseApi(reporting(text)).watchProxySettings;
      const error = await new Promise((resolve) => {
        const watcher = watch(() => {}, {
          onError: (failure) => {
            watcher.close();
            resolve(failure);
          },
        });
      });
      assert.deepEqual(
        { message: error.message, status: error.status, statusName: error.statusName },
        { message: text, status, statusName },
      );
    });
  }
});
