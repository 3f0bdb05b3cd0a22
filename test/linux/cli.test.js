'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const path = require('path');

const cli = path.join(__dirname, '..', '..', 'bin', 'proxy-resolver.js');
const run = (...args) => spawnSync(process.execPath, [cli, ...args], { encoding: 'utf8' });

test('--rules prints the chosen server, DIRECT, and duplicates on stderr', async (t) => {
  // [arguments, stdout, stderr]
  const CASES = [
    [['--rules', 'http=p1:80;https=p2:443', 'https://h/'], 'p2:443\n', ''],
    [['--rules=http=p1:80', 'ftp://h/'], 'DIRECT\n', ''],
    [['--rules', 'p1:80 p2:80', 'http://h/'], 'p1:80\n', 'Duplicate entry in rule list p2:80. \n'],
  ];
  for (const [args, stdout, stderr] of CASES) {
    await t.test(args.join(' '), () => {
      const result = run(...args);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stdout, stdout);
      assert.equal(result.stderr, stderr);
    });
  }
});

test('usage errors exit with status 2', () => {
  for (const args of [['--rules', 'p1:80'], ['a', 'b', 'c']]) {
    const result = run(...args);
    assert.equal(result.status, 2, args.join(' '));
    assert.match(result.stderr, /Usage: proxy-resolver/);
  }
});
