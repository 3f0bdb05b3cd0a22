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
  [
    'HTTP=p1:80\thttp=p2:80\r\nhttp=p3:80',
    'http://h/',
    'p1:80',
    duplicate('p2:80') + duplicate('p3:80'),
  ],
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
  assert.deepEqual(GetServerURLFromRules('p1:80', 'http://h/', 'extra', {}), {
    error: '',
    value: 'p1:80',
  });
});

test('GetServerURLFromRules cuts texts at the first NUL', () => {
  assert.deepEqual(GetServerURLFromRules('p1:80\0tail', 'http://h/'), {
    error: '',
    value: 'p1:80',
  });
  assert.deepEqual(GetServerURLFromRules('http=p1:80', 'ftp://h\0/x'), {
    error: '',
    value: 'ftp://h',
  });
});

test("a non-string argument throws Node-API's TypeError without a code", async (t) => {
  for (const args of [
    [42, 'http://h/'],
    ['p1:80', null],
    [{}, []],
    [new String('p1:80'), 'http://h/'],
  ]) {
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

// Callers may inspect the answer in any way; it must stay the plain object of two data
// properties that setting them one by one on a new object gives.
const describeAnswer = (answer) => ({
  prototype: Object.getPrototypeOf(answer) === Object.prototype,
  keys: Reflect.ownKeys(answer),
  descriptors: Object.getOwnPropertyDescriptors(answer),
  extensible: Object.isExtensible(answer),
});
const plainAnswer = (error, value) => {
  const answer = {};
  answer.error = error;
  answer.value = value;
  return describeAnswer(answer);
};

test('the answer is a fresh plain object with two ordinary data properties', () => {
  for (const [rules, url, value, error] of CHOICES) {
    assert.deepEqual(describeAnswer(GetServerURLFromRules(rules, url)), plainAnswer(error, value));
  }
  const first = GetServerURLFromRules('p1:80', 'http://h/');
  first.value = 'changed';
  first.extra = true;
  const second = GetServerURLFromRules('p1:80', 'http://h/');
  assert.notEqual(first, second);
  assert.deepEqual(describeAnswer(second), plainAnswer('', 'p1:80'));
});

test('the answer is made alike in a worker thread and after it ended', async () => {
  const { Worker } = require('node:worker_threads');
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { GetServerURLFromRules } = require(workerData.addon);
    const answer = GetServerURLFromRules('http=p1:80 http=p2:80', 'http://h/');
    parentPort.postMessage({
      prototype: Object.getPrototypeOf(answer) === Object.prototype,
      descriptors: Object.getOwnPropertyDescriptors(answer),
    });`;
  for (let round = 0; round < 2; round += 1) {
    const seen = await new Promise((resolve, reject) => {
      const worker = new Worker(source, {
        eval: true,
        workerData: { addon: require.resolve('./helpers/addon') },
      });
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    const { prototype, descriptors } = plainAnswer(duplicate('p2:80'), 'p1:80');
    assert.deepEqual(seen, { prototype, descriptors });
  }
  assert.deepEqual(GetServerURLFromRules('p1:80', 'http://h/'), { error: '', value: 'p1:80' });
});

// Texts are read into a buffer of fixed room first: one whose last character would not fit
// whole must still come back entire, at every length and for every UTF-8 character size.
test('texts of any length and characters of every size come back whole', () => {
  for (const character of ['a', 'é', '€', '😀']) {
    for (let length = 0; length <= 1100; length += 1) {
      const text = 'x'.repeat(length) + character;
      const asServer = GetServerURLFromRules(text, 'http://h/');
      if (asServer.value !== text)
        assert.fail(`server of ${length} + ${character}: ${asServer.value.length}`);
      const asUrl = GetServerURLFromRules('ftp=p1:80', text);
      if (asUrl.value !== text)
        assert.fail(`URL of ${length} + ${character}: ${asUrl.value.length}`);
    }
  }
  const long = 'http=p1:80;'.repeat(20000) + 'p0:1';
  const answer = GetServerURLFromRules(long, 'ftp://h/');
  assert.equal(answer.value, 'p0:1');
  assert.equal(answer.error, duplicate('p1:80').repeat(19999));
});

test('an unpaired surrogate reads as U+FFFD', () => {
  assert.deepEqual(GetServerURLFromRules('p\ud800:80', 'http://h/'), {
    error: '',
    value: 'p\ufffd:80',
  });
  assert.deepEqual(GetServerURLFromRules('ftp=p1:80', 'http://h\udc00/'), {
    error: '',
    value: 'http://h\ufffd/',
  });
});

// 15.8 million duplicates of 34 characters each make a text past the engine's longest string
// (2^29 - 24 characters), which cannot be made: the call throws the failed Node-API call's error
// and hands nothing on. In a child process, so that a crash shows as a signal.
test('a duplicate text too long for a string makes the call throw; the next call answers', () => {
  const { spawnSync } = require('./helpers/spawn');
  const addonPath = JSON.stringify(require.resolve('./helpers/addon'));
  const source = `
    const { GetServerURLFromRules } = require(${addonPath});
    let thrown = null;
    try {
      GetServerURLFromRules('p ' + 'b '.repeat(15.8e6), 'http://h/');
    } catch (error) {
      thrown = { isError: error instanceof Error, message: error.message };
    }
    console.log(JSON.stringify({ thrown, next: GetServerURLFromRules('p q', 'http://h/') }));`;
  // A generous bound, only against a hang.
  const run = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', timeout: 120000 });
  assert.equal(run.signal, null, `the child was ended by a signal: ${run.stderr}`);
  assert.equal(run.status, 0, run.stderr);
  const { thrown, next } = JSON.parse(run.stdout);
  assert.equal(thrown?.isError, true, 'the call did not throw');
  assert.match(thrown.message, /\S/);
  assert.deepEqual(next, { error: duplicate('q'), value: 'p' });
});
