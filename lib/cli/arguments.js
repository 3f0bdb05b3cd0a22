'use strict';

// The command line as data. A mistake throws a UsageError, which the tool reports with status 2.
class UsageError extends Error {}

const COMMANDS = new Set(['certs', 'token', 'watch']);

function parseCommandLine(argv) {
  const options = {
    command: 'settings',
    rules: null,
    json: false,
    pem: false,
    help: false,
    version: false,
    operands: [],
  };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '-h' || arg === '--help') options.help = true;
    else if (arg === '--version') options.version = true;
    else if (arg === '--json') options.json = true;
    else if (arg === '--pem') options.pem = true;
    else if (arg === '--rules') {
      if (i + 1 >= argv.length) throw new UsageError('--rules needs a rule list');
      options.rules = argv[++i];
    } else if (arg.startsWith('--rules=')) options.rules = arg.slice('--rules='.length);
    else if (arg.startsWith('-') && arg !== '-') throw new UsageError(`unknown option: ${arg}`);
    else if (options.operands.length === 0 && options.command === 'settings' && COMMANDS.has(arg))
      options.command = arg;
    else options.operands.push(arg);
  }
  if (options.help || options.version) return options;
  checkCombination(options);
  return options;
}

function checkCombination({ command, rules, json, pem, operands }) {
  if (rules !== null && (command !== 'settings' || json))
    throw new UsageError('--rules goes with a URL alone');
  if (pem && command !== 'certs') throw new UsageError('--pem goes with certs');
  if (command === 'settings' || command === 'token') {
    const what = command === 'token' ? 'a service principal name' : 'a URL';
    if (operands.length === 0) throw new UsageError(`${what} is needed`);
    if (operands.length > 1) throw new UsageError(`unexpected argument: ${operands[1]}`);
  }
  if (command === 'watch' && operands.length > 0)
    throw new UsageError(`unexpected argument: ${operands[0]}`);
  if (command === 'settings') checkAbsoluteUrl(operands[0]);
}

function checkAbsoluteUrl(text) {
  try {
    new URL(text); // throws for a text that is not an absolute URL
  } catch {
    throw new UsageError(`not an absolute URL: ${text}`);
  }
}

module.exports = { UsageError, parseCommandLine };
