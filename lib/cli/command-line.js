'use strict';

// The command line as data, read against the command table: { command, options, operands },
// the options by name as given (a flag true, --rules its text). A mistake throws a UsageError,
// which the tool reports with status 2.
const { codes } = require('../errors');
const { COMMANDS, OPTIONS } = require('./commands');

class UsageError extends codes.ERR_PROXY_RESOLVER_USAGE {}

const WORDS = new Map(
  COMMANDS.filter((command) => command.word).map((command) => [command.word, command]),
);
const SHORT_OPTIONS = new Map(
  Object.entries(OPTIONS)
    .filter(([, option]) => option.short)
    .map(([name, option]) => [option.short, name]),
);

// The commands about the tool win over the rest; a command's option over another's word.
function parseCommandLine(argv) {
  const { word, options, operands } = scan(argv);
  const command =
    COMMANDS.find((entry) => entry.aboutTheTool && options[entry.option]) ||
    COMMANDS.find((entry) => entry.option && options[entry.option] !== undefined) ||
    word ||
    COMMANDS.find((entry) => !entry.word && !entry.option);
  if (!command.aboutTheTool) {
    checkOptions(command, options, word);
    checkOperands(command, operands);
  }
  return { command, options, operands };
}

// The first argument that is not an option may be a command's word; `--` ends the options.
function scan(argv) {
  let word = null;
  const options = {};
  const operands = [];
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--') {
      operands.push(...argv.slice(i + 1));
      break;
    }
    if (arg.startsWith('-') && arg !== '-') i = readOption(argv, i, options);
    else if (word === null && operands.length === 0 && WORDS.has(arg)) word = WORDS.get(arg);
    else operands.push(arg);
  }
  return { word, options, operands };
}

// Reads the option at argv[i] into options; returns the index of its last argument.
function readOption(argv, i, options) {
  const arg = argv[i];
  const long = arg.startsWith('--');
  const equals = long ? arg.indexOf('=') : -1;
  const name = long ? arg.slice(2, equals < 0 ? undefined : equals) : SHORT_OPTIONS.get(arg);
  const option = Object.prototype.hasOwnProperty.call(OPTIONS, name) ? OPTIONS[name] : undefined;
  if (option === undefined || (equals >= 0 && !option.value)) {
    throw new UsageError(`unknown option: ${arg}`);
  }
  if (!option.value) {
    options[name] = true;
    return i;
  }
  if (equals >= 0) {
    options[name] = arg.slice(equals + 1);
    return i;
  }
  if (i + 1 >= argv.length) throw new UsageError(`--${name} needs ${option.value.what}`);
  options[name] = argv[i + 1];
  return i + 1;
}

// A command picked by its option goes with its operands alone; another command's option names
// the commands it goes with.
function checkOptions(command, options, word) {
  const others = Object.keys(options).filter((name) => name !== command.option);
  if (command.option && (word !== null || others.length > 0)) {
    const what = command.operands.map((operand) => operand.what).join(' and ');
    throw new UsageError(`--${command.option} goes with ${what} alone`);
  }
  const stray = others.find((name) => !command.options.includes(name));
  if (stray !== undefined) {
    const owners = COMMANDS.filter((entry) => entry.options.includes(stray)).map(
      (entry) => entry.name,
    );
    throw new UsageError(`--${stray} goes with ${owners.join(' or ')}`);
  }
}

function checkOperands(command, operands) {
  const needed = command.operands;
  if (operands.length < needed.length) {
    throw new UsageError(`${needed[operands.length].what} is needed`);
  }
  if (!command.more && operands.length > needed.length) {
    throw new UsageError(`unexpected argument: ${operands[needed.length]}`);
  }
  for (const [i, operand] of needed.entries()) {
    const problem = operand.problem ? operand.problem(operands[i]) : null;
    if (problem !== null) throw new UsageError(problem);
  }
}

module.exports = { UsageError, parseCommandLine };
