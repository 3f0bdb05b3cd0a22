'use strict';

// The tool's commands, read by the parser, the usage text, the dispatch and the usage test.
// A command is picked by its word, by its option (which then goes with its operands alone), or,
// for the default, by neither. Its module under lib/cli/ has run(api, parsed, out), which
// returns the exit status or a promise of it; `api` is the promise API, or null for the
// commands about the tool itself, which need no library and win over the rest of the line.

// The options by name (`json` is --json); a `value` is the text that must follow one.
const OPTIONS = {
  json: {},
  pem: {},
  rules: { value: { name: '<rule list>', what: 'a rule list' } },
  help: { short: '-h' },
  version: {},
};

// Why a text is not an absolute URL, or null when it is one.
function notAbsoluteUrl(text) {
  try {
    new URL(text); // throws for a text that is not an absolute URL
    return null;
  } catch {
    return `not an absolute URL: ${text}`;
  }
}

const URL_OPERAND = { name: '<url>', what: 'a URL', problem: notAbsoluteUrl };

// `operands` are needed, in order; `more` names the operands that may follow, any number.
// `help` holds the command's terms of the usage text with what they do.
const COMMANDS = [
  {
    name: 'settings',
    options: ['json'],
    operands: [URL_OPERAND],
    module: 'settings',
    help: [
      [
        '<url>',
        "an absolute URL: prints every way the user's settings offer to reach it, in " +
          'order, as proxy scripts write them ("PROXY p1:80; SOCKS5 s:1080; DIRECT"; the bypass ' +
          'list applied), the PAC status, whether local addresses go through the proxy, and the ' +
          "user's locale",
      ],
      [
        '--json',
        'prints the same as JSON: the proxy is the list of those entries, and a ' +
          'setting that cannot be read is null with its error text under "errors"',
      ],
    ],
  },
  {
    name: 'rules',
    option: 'rules',
    options: [],
    operands: [URL_OPERAND],
    module: 'rules',
    help: [
      [
        '--rules <list>',
        'a proxy rule list such as "http=p1:80;https=p2:443;p0:3128": prints ' +
          'the server it picks for the URL, or DIRECT; duplicate entries are reported on stderr',
      ],
    ],
  },
  {
    name: 'certs',
    word: 'certs',
    options: ['json', 'pem'],
    operands: [],
    more: { name: '<store name>' },
    module: 'certs',
    help: [
      [
        'certs',
        'prints the number of trusted certificates of the system stores (all of them, ' +
          'or those named) and the subject of each; with --pem, their PEM texts',
      ],
    ],
  },
  {
    name: 'token',
    word: 'token',
    options: ['json'],
    operands: [{ name: '<spn>', what: 'a service principal name' }],
    module: 'token',
    help: [
      [
        'token <spn>',
        'tries to make a Negotiate token for the service principal name with the ' +
          "signed-in user's credentials; prints whether one was made and whether the package " +
          'expects another leg, or the error and its status; never the token',
      ],
    ],
  },
  {
    name: 'watch',
    word: 'watch',
    options: ['json'],
    operands: [],
    module: 'watch',
    help: [
      [
        'watch',
        'prints a line for each change of the proxy settings or network addresses, ' +
          'until interrupted (Ctrl+C)',
      ],
    ],
  },
  {
    name: 'help',
    option: 'help',
    aboutTheTool: true,
    options: [],
    operands: [],
    module: 'help',
    help: [],
  },
  {
    name: 'version',
    option: 'version',
    aboutTheTool: true,
    options: [],
    operands: [],
    module: 'version',
    help: [['--version', "prints the package's version"]],
  },
];

module.exports = { COMMANDS, OPTIONS };
