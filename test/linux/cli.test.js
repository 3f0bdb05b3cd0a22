'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const path = require('path');

const cli = path.join(__dirname, '..', '..', 'bin', 'proxy-resolver.js');
const run = (...args) => spawnSync(process.execPath, [cli, ...args], { encoding: 'utf8' });
// The tool in an environment of its own (plus PATH).
const runWith = (env, ...args) =>
  spawnSync(process.execPath, [cli, ...args], { encoding: 'utf8', env: { PATH: process.env.PATH, ...env } });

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

test('a URL alone prints what the settings give for it', async (t) => {
  // [label, environment, arguments, stdout]
  const CASES = [
    ['no proxy variables', { LANG: 'C.UTF-8' }, ['https://example.com/'],
      'proxy:           DIRECT\nPAC status:      noPacFile\n' +
      'local addresses: go through the proxy\nlocale:          en_US\n'],
    ['proxy variables and a locale',
      { https_proxy: 'http://user:secret@p2.example:443/', no_proxy: 'localhost,.corp', LANG: 'de_DE.UTF-8' },
      ['https://example.com/'],
      'proxy:           p2.example:443\nPAC status:      noPacFile\n' +
      'local addresses: bypass the proxy\nlocale:          de_DE\n'],
    ['as JSON', { all_proxy: 'p0:3128', LANG: 'en_GB.UTF-8' }, ['--json', 'ftp://h/'],
      '{"url":"ftp://h/","proxy":"p0:3128","pacStatus":"noPacFile","localhostProxied":"true","locale":"en_GB"}\n'],
  ];
  for (const [label, env, args, stdout] of CASES) {
    await t.test(label, () => {
      const result = runWith(env, ...args);
      assert.equal(result.status, 0, result.stderr);
      assert.equal(result.stdout, stdout);
    });
  }
});

test('usage errors exit with status 2', () => {
  for (const args of [['--rules', 'p1:80'], ['a', 'b', 'c'], [], ['--bogus', 'http://h/'], ['--json', '--rules', 'p', 'u']]) {
    const result = run(...args);
    assert.equal(result.status, 2, args.join(' '));
    assert.match(result.stderr, /Usage: proxy-resolver/);
  }
});
