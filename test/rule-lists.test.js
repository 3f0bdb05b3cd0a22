'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { GetServerURLFromRules } = require('./helpers/addon');

const EMPTY_RULES = 'Proxy server as defined in Internet Options is empty.';
const duplicate = (server) => `\nDuplicate entry in rule list ${server}. \n`;

// [rules, url, value, error]
const CHOICES = [
  ['http=p1:80;https=p2:443', 'https://h/x', 'p2:443', ''],
  ['p1:8080', 'ftp://h/', 'p1:8080', ''],
  ['http=p1:80;p0:3128', 'https://h/', 'p0:3128', ''],
  ['http=p1:80', 'https://h/', 'https://h/', ''],
  ['http=p1:80', 'HTTP://h/', 'HTTP://h/', ''],
  ['', 'http://h/', '', EMPTY_RULES],
  [';', 'http://h/', 'http://h/', ''],
  ['p1:80 p2:80', 'http://h/', 'p1:80', duplicate('p2:80')],
  ['http=p1:80', '', '', ''],
  ['default=p1:80', '', 'p1:80', ''],
  ['h=p1:80', 'h', 'p1:80', ''],
  ['HTTP=p1:80\thttp=p2:80\r\nhttp=p3:80', 'http://h/', 'p1:80', duplicate('p2:80') + duplicate('p3:80')],
  ['http=p1:80', 'http', 'p1:80', ''],
  ['socks=s:1080 http=p1:80=x', 'http://h/', 'p1:80=x', ''],
  // Non-ASCII bytes are neither separators nor folded; they come back as the same UTF-8 text.
  ['http=prøxy.example:80', 'http://h/', 'prøxy.example:80', ''],
  ['ÄBC=p1:80', 'äbc://h/', 'äbc://h/', ''],
];

test('GetServerURLFromRules picks the server and reports duplicates', async (t) => {
  for (const [rules, url, value, error] of CHOICES) {
    await t.test(JSON.stringify([rules, url]), () => {
      const result = GetServerURLFromRules(rules, url);
      assert.deepEqual(Object.keys(result), ['error', 'value']);
      assert.equal(result.value, value);
      assert.equal(result.error, error);
    });
  }
});

test('GetServerURLFromRules uses the first two arguments and ignores the rest', () => {
  assert.deepEqual(GetServerURLFromRules('p1:80', 'http://h/', 'extra', {}), { error: '', value: 'p1:80' });
});

test('GetServerURLFromRules cuts texts at the first NUL', () => {
  assert.deepEqual(GetServerURLFromRules('p1:80\0tail', 'http://h/'), { error: '', value: 'p1:80' });
  assert.deepEqual(GetServerURLFromRules('http=p1:80', 'ftp://h\0/x'), { error: '', value: 'ftp://h' });
});

test('a non-string argument throws Node-API\'s TypeError without a code', async (t) => {
  for (const args of [[42, 'http://h/'], ['p1:80', null], [{}, []], [new String('p1:80'), 'http://h/']]) {
    await t.test(String(args.map((arg) => typeof arg)), () => {
      assert.throws(
        () => GetServerURLFromRules(...args),
        (error) => {
          assert.equal(error.constructor, TypeError);
          assert.equal(error.message, 'A string was expected');
          assert.equal(Object.prototype.hasOwnProperty.call(error, 'code'), false);
          return true;
        },
      );
    });
  }
});
