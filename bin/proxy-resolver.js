#!/usr/bin/env node
'use strict';

// What the signed-in user's proxy settings do for a URL, what a rule list picks, the trusted
// certificates, a Negotiate token trial and the change listener, for support desks.
const { USAGE } = require('../lib/cli/usage');
const { UsageError, parseCommandLine } = require('../lib/cli/command-line');

// A reader that has gone (`| head -1`) has what it wanted: the tool ends quietly, and well.
for (const stream of [process.stdout, process.stderr]) {
  stream.on('error', (error) => {
    if (error.code !== 'EPIPE') throw error;
    process.exit(0);
  });
}

const out = {
  print: (text) => process.stdout.write(text),
  error: (text) => process.stderr.write(text),
};

// The command's module does the work; the library is loaded only for the commands that use it.
function run(parsed) {
  const { command } = parsed;
  const api = command.aboutTheTool ? null : require('../lib/promises');
  return require(`../lib/cli/${command.module}`).run(api, parsed, out);
}

// Every failure is reported by its message, with status 1 (2 for usage errors), on every Node.js
// that engines admits: Node.js 14 only warns about a rejection nobody handles, and exits 0.
async function main(argv) {
  try {
    return await run(parseCommandLine(argv));
  } catch (error) {
    if (error instanceof UsageError) {
      out.error(`proxy-resolver: ${error.message}\n\n${USAGE}\n`);
      return 2;
    }
    const message = error instanceof Error ? error.message : String(error);
    out.error(`proxy-resolver: ${message.replace(/^proxy-resolver: /, '')}\n`);
    return 1;
  }
}

void main(process.argv.slice(2)).then((code) => {
  process.exitCode = code;
});
