'use strict';
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  windowsOnly,
  CONNECTIONS,
  ProxyFlags,
  setRegValue,
  queryRegValue,
  deleteRegValue,
  deleteRegKey,
  preserveRegValue,
  writeConnectionSettings,
} = require('../helpers/windows-registry');

describe('registry helpers', { skip: windowsOnly }, () => {
  const KEY = 'HKCU\\Software\\ProxyResolverTests';
  after(() => deleteRegKey(KEY));

  test('values survive the trip through reg.exe', () => {
    // Backslashes and quotes check the command-line quoting on the way in.
    const cases = [
      ['text', 'REG_SZ', 'PROXY 127.0.0.1:3128; DIRECT'],
      ['trailing backslash', 'REG_SZ', 'C:\\dir\\'],
      ['quotes', 'REG_SZ', 'say "hi"'],
      ['empty', 'REG_SZ', ''],
      ['', 'REG_SZ', 'the default value'],
      ['dword', 'REG_DWORD', 70],
      ['binary', 'REG_BINARY', Buffer.from([0x00, 0x46, 0xff])],
    ];
    for (const [name, type, data] of cases) {
      setRegValue(KEY, name, type, data);
      assert.deepEqual(queryRegValue(KEY, name), { type, data }, `value ${JSON.stringify(name)}`);
    }
    deleteRegValue(KEY, 'text');
    assert.equal(queryRegValue(KEY, 'text'), undefined);
    deleteRegValue(KEY, 'text'); // already gone: no error
  });

  test('connection settings are written in the layout WinINet uses', (t) => {
    t.after(preserveRegValue(CONNECTIONS, 'DefaultConnectionSettings'));
    writeConnectionSettings({
      flags: ProxyFlags.DIRECT | ProxyFlags.PROXY,
      counter: 5,
      proxy: '127.0.0.1:3128',
      bypass: '<local>',
    });
    const expected = Buffer.concat([
      Buffer.from('46000000' + '05000000' + '03000000', 'hex'),
      Buffer.from('0e000000', 'hex'),
      Buffer.from('127.0.0.1:3128'),
      Buffer.from('07000000', 'hex'),
      Buffer.from('<local>'),
      Buffer.from('00000000', 'hex'),
    ]);
    assert.deepEqual(queryRegValue(CONNECTIONS, 'DefaultConnectionSettings'), {
      type: 'REG_BINARY',
      data: expected,
    });
  });
});
