'use strict';

// The tool's command table against its usage text and its parser, without any library.
const test = require('node:test');
const assert = require('node:assert/strict');
const { COMMANDS, OPTIONS } = require('../lib/cli/commands');
const { USAGE } = require('../lib/cli/usage');
const { UsageError, parseCommandLine } = require('../lib/cli/command-line');

// A text for each placeholder the synopses show.
const SAMPLES = {
  '<url>': 'http://h/',
  '<rule list>': 'p1:80',
  '<spn>': 'HTTP/h',
  '<store name>': 'Root',
};

// The command line a synopsis line shows, its optional parts given and its placeholders filled.
function commandLine(synopsis) {
  const parts = synopsis.replace(/^proxy-resolver /, '').match(/\[[^\]]*\]|<[^>]*>|\S+/g);
  return parts
    .map((part) => part.replace(/^\[(.*?)(\.\.\.)?\]$/, '$1'))
    .map((part) => {
      if (!part.startsWith('<')) return part;
      assert.ok(part in SAMPLES, `no sample for ${part}`);
      return SAMPLES[part];
    });
}

test('each command has its synopsis in the usage, which the parser reads as that command', () => {
  const [synopsisLines] = USAGE.split('\n\n');
  const synopses = synopsisLines
    .replace(/^Usage: /, '')
    .split('\n')
    .map((line) => line.trim());
  const parsed = synopses.map((synopsis) => parseCommandLine(commandLine(synopsis)));
  assert.deepEqual(
    parsed.map(({ command }) => command.name),
    COMMANDS.map(({ name }) => name),
  );
  // Every option the parser knows is shown beside a command that takes it.
  const shown = new Set(parsed.flatMap(({ options }) => Object.keys(options)));
  assert.deepEqual([...shown].sort(), Object.keys(OPTIONS).sort());
  for (const { name, module } of COMMANDS) {
    const { run } = require(`../lib/cli/${module}`);
    assert.equal(typeof run === 'function' && run.length, 3, `${name}: run(api, parsed, out)`);
  }
});

test('-- ends the options: what follows is an operand', () => {
  // [arguments, command, operands]
  const CASES = [
    [['--json', '--', 'http://h/'], 'settings', ['http://h/']],
    [['certs', '--', '--pem', '-', '--'], 'certs', ['--pem', '-', '--']],
    [['token', '--', '-spn'], 'token', ['-spn']],
  ];
  for (const [args, name, operands] of CASES) {
    const parsed = parseCommandLine(args);
    assert.deepEqual([parsed.command.name, parsed.operands], [name, operands], args.join(' '));
  }
});

test('usage errors carry their code', () => {
  // [arguments, the reason given]
  const CASES = [
    [['--', '-h'], 'not an absolute URL: -h'],
    // A command's word after -- is an operand too.
    [['--', 'watch'], 'not an absolute URL: watch'],
    [['watch', '--', '--json'], 'unexpected argument: --json'],
    [['certs', '--rules', 'p1:80'], '--rules goes with a URL alone'],
    [['token', '--pem', 'HTTP/h'], '--pem goes with certs'],
    [['--json=yes', 'http://h/'], 'unknown option: --json=yes'],
  ];
  for (const [args, reason] of CASES) {
    assert.throws(
      () => parseCommandLine(args),
      (error) => {
        assert.ok(error instanceof UsageError);
        assert.deepEqual([error.code, error.message], ['ERR_PROXY_RESOLVER_USAGE', reason]);
        return true;
      },
      args.join(' '),
    );
  }
});
