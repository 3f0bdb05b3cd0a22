#!/usr/bin/env node
'use strict';

// What the signed-in user's proxy settings do for a URL, what a rule list picks, the trusted
// certificates, a Negotiate token trial and the change listener, for support desks.
const { USAGE } = require('../lib/cli/usage');
const { UsageError, parseCommandLine } = require('../lib/cli/arguments');
const { fromRules, fromSettings } = require('../lib/cli/settings');
const { listCertificates } = require('../lib/cli/certs');
const { tryToken } = require('../lib/cli/token');
const { watchChanges } = require('../lib/cli/watch');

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

function run(options) {
  if (options.help) {
    out.print(`${USAGE}\n`);
    return 0;
  }
  if (options.version) {
    out.print(`${require('../package.json').version}\n`);
    return 0;
  }
  // The library is loaded only for the commands that use it.
  const api = require('../lib/promises');
  const [operand] = options.operands;
  switch (options.command) {
    case 'certs':
      return listCertificates(api, options.operands, options, out);
    case 'token':
      return tryToken(api, operand, options.json, out);
    case 'watch':
      return watchChanges(api, options.json, out);
    default:
      if (options.rules !== null) return fromRules(api, options.rules, operand, out);
      return fromSettings(api, operand, options.json, out);
  }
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
