'use strict';

// The usage text, made from the command table.
const { COMMANDS, OPTIONS } = require('./commands');

const WIDTH = 96;
const TERM_WIDTH = 16;

const optionText = (name) => {
  const { value } = OPTIONS[name];
  return value ? `--${name} ${value.name}` : `--${name}`;
};

function synopsis(command) {
  const parts = [
    ...(command.word ? [command.word] : []),
    ...(command.option ? [optionText(command.option)] : []),
    ...command.options.map((name) => `[${optionText(name)}]`),
    ...command.operands.map((operand) => operand.name),
    ...(command.more ? [`[${command.more.name}...]`] : []),
  ];
  return `proxy-resolver ${parts.join(' ')}`;
}

// A term and what it does, the text filled into lines of WIDTH columns beside the term.
function describe([term, text]) {
  const indent = ' '.repeat(2 + TERM_WIDTH);
  const lines = [];
  let line = `  ${term.padEnd(TERM_WIDTH)}`;
  for (const word of text.split(' ')) {
    if (line.length > indent.length && line.length + 1 + word.length > WIDTH) {
      lines.push(line);
      line = indent + word;
    } else {
      line += line.length > indent.length ? ` ${word}` : word;
    }
  }
  return [...lines, line].join('\n');
}

const TERMS = [
  ...COMMANDS.flatMap((command) => command.help),
  ['--', 'ends the options: what follows is an operand even when it starts with "-"'],
];

const USAGE = `Usage: ${COMMANDS.map(synopsis).join('\n       ')}

${TERMS.map(describe).join('\n')}

Exit status: 0 done; 1 the work failed (a setting could not be read, no token was made);
             2 a usage error (an unknown option, a missing or extra argument, a URL that is
             not absolute)`;

module.exports = { USAGE };
